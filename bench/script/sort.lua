local seed = 12345
local function next_random()
  seed = (seed * 1103515245 + 12345) % 2147483648
  return seed
end
local function quicksort(a, lo, hi)
  local i, j = lo, hi
  local pivot = a[(lo + hi) // 2].key
  while i <= j do
    while a[i].key < pivot do i = i + 1 end
    while a[j].key > pivot do j = j - 1 end
    if i <= j then
      a[i], a[j] = a[j], a[i]
      i = i + 1; j = j - 1
    end
  end
  if lo < j then quicksort(a, lo, j) end
  if i < hi then quicksort(a, i, hi) end
end
local items = {}
for k = 0, 199999 do
  items[k] = { key = next_random() % 1000000, name = 'item' .. k }
end
quicksort(items, 0, 199999)
local ok = true
for k = 1, 199999 do
  if items[k - 1].key > items[k].key then ok = false end
end
print(items[0].name, ok)
