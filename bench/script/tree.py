# Object creation and virtual calls: a binary tree of nodes built and visited recursively.
class Node:
    __slots__ = ("left", "right", "value")
    def __init__(self, v):
        self.left = None
        self.right = None
        self.value = v
    def sum(self):
        r = self.value
        if self.left is not None: r += self.left.sum()
        if self.right is not None: r += self.right.sum()
        return r
    def count(self):
        r = 1
        if self.left is not None: r += self.left.count()
        if self.right is not None: r += self.right.count()
        return r
class Double(Node):
    __slots__ = ()
    def sum(self):
        return Node.sum(self) + self.value
def build(depth, v):
    r = Node(v) if depth % 2 == 0 else Double(v)
    if depth > 0:
        r.left = build(depth - 1, 2 * v)
        r.right = build(depth - 1, 2 * v + 1)
    return r
total = 0
for _ in range(10):
    root = build(16, 1)
    total += root.sum() + root.count()
print(total)
