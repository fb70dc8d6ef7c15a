local parts = {}
for i = 1, 1000000 do
  parts[#parts + 1] = tostring(i % 1000) .. ','
end
local s = table.concat(parts)
local count = 0
for i = 1, #s do
  if string.sub(s, i, i) == ',' then count = count + 1 end
end
print(#s, count)
