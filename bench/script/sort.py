import sys
sys.setrecursionlimit(10000)
class Item:
    __slots__ = ('name', 'key')
    def __init__(self):
        self.name = ''
        self.key = 0
seed = 12345
def next_random():
    global seed
    seed = (seed * 1103515245 + 12345) % 2147483648
    return seed
def quicksort(a, lo, hi):
    i, j = lo, hi
    pivot = a[(lo + hi) // 2].key
    while i <= j:
        while a[i].key < pivot: i += 1
        while a[j].key > pivot: j -= 1
        if i <= j:
            a[i], a[j] = a[j], a[i]
            i += 1; j -= 1
    if lo < j: quicksort(a, lo, j)
    if i < hi: quicksort(a, i, hi)
items = [Item() for _ in range(200000)]
for k in range(len(items)):
    items[k].key = next_random() % 1000000
    items[k].name = 'item' + str(k)
quicksort(items, 0, len(items) - 1)
ok = all(items[k - 1].key <= items[k].key for k in range(1, len(items)))
print(items[0].name, ok)
