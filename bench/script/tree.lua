-- Object creation and virtual calls: a binary tree of nodes built and visited recursively.
local Node = {}
Node.__index = Node
function Node.new(v) return setmetatable({left = nil, right = nil, value = v}, Node) end
function Node:sum()
  local r = self.value
  if self.left ~= nil then r = r + self.left:sum() end
  if self.right ~= nil then r = r + self.right:sum() end
  return r
end
function Node:count()
  local r = 1
  if self.left ~= nil then r = r + self.left:count() end
  if self.right ~= nil then r = r + self.right:count() end
  return r
end
local Double = setmetatable({}, {__index = Node})
Double.__index = Double
function Double.new(v) return setmetatable({left = nil, right = nil, value = v}, Double) end
function Double:sum() return Node.sum(self) + self.value end
local function build(depth, v)
  local r
  if depth % 2 == 0 then r = Node.new(v) else r = Double.new(v) end
  if depth > 0 then
    r.left = build(depth - 1, 2 * v)
    r.right = build(depth - 1, 2 * v + 1)
  end
  return r
end
local total = 0
for _ = 1, 10 do
  local root = build(16, 1)
  total = total + root:sum() + root:count()
end
print(total)
