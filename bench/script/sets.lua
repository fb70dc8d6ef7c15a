-- Set and record operations in a loop: options as sets (bit masks), points as records.
local B, I, C, L, T, IM, N, W = 1, 2, 4, 8, 16, 32, 64, 128
local ALL = 255
local hits = 0
local p = {x = 0, y = 0}
for i = 0, 2000000 do
  local s = 0
  if i % 2 == 0 then s = s | B end
  if i % 3 == 0 then s = s | C end
  if i % 5 == 0 then s = s | L | N end
  if (s & C) ~= 0 and (s & L) == 0 then hits = hits + 1 end
  if (s & (B | N)) == (B | N) then hits = hits + 2 end
  if (s & ~ALL) == 0 then hits = hits + 1 end
  p.x = i % 100; p.y = i % 7
  local q = {x = p.x, y = p.y}
  q.y = q.y + 1
  if p.x == q.x then hits = hits + 1 end
end
print(hits)
