# Set and record operations in a loop: options as sets, points as records.
B, I, C, L, T, IM, N, W = range(8)
ALL = frozenset(range(8))
class Point:
    __slots__ = ("x", "y")
    def __init__(self, x=0, y=0):
        self.x = x; self.y = y
hits = 0
p = Point()
for i in range(2000001):
    s = set()
    if i % 2 == 0: s.add(B)
    if i % 3 == 0: s.add(C)
    if i % 5 == 0: s |= {L, N}
    if C in s and L not in s: hits += 1
    if (s & {B, N}) == {B, N}: hits += 2
    if s <= ALL: hits += 1
    p.x = i % 100; p.y = i % 7
    q = Point(p.x, p.y)
    q.y = q.y + 1
    if p.x == q.x: hits += 1
print(hits)
