local out = {}
local entries = {}
for k = 0, 9999 do entries[#entries + 1] = { title = 'Topic ' .. k, id = k, price = k * 0.5 } end
for _ = 1, 10 do
  out[#out + 1] = '\n<html><head><title>Index</title></head>\n<body>\n<ul>\n'
  for _, e in ipairs(entries) do
    out[#out + 1] = '  <li id="t'; out[#out + 1] = tostring(e.id); out[#out + 1] = '"><a href="topic'
    out[#out + 1] = tostring(e.id); out[#out + 1] = '.htm">'; out[#out + 1] = e.title; out[#out + 1] = '</a> '
    out[#out + 1] = string.format('%.2f', e.price); out[#out + 1] = '</li>\n'
  end
  out[#out + 1] = '</ul>\n</body></html>\n'
end
print('output length', #table.concat(out))
