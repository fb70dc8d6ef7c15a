Print('a'#13#10 + "multi
line" + #$1F600); {$FOO} (* c *) // e
$FF + 0x10; 1e5; 2.5E-3