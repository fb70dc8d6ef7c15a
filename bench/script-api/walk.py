# The same walk over the saved project file with one indexed query per call.
import sqlite3, sys, time

db = sqlite3.connect(sys.argv[1])
t0 = time.perf_counter()
ids = [r[0] for r in db.execute("SELECT idtopics FROM topics WHERE idparent IS NOT NULL")]
root_parent = "B83B441ACA1447F09375D76FE462A435"
def one(sql, *args):
    r = db.execute(sql, args).fetchone()
    return r[0] if r else None
total = 0
for i in ids:
    caption = one("SELECT caption FROM topics WHERE idtopics = ?", i) or ""
    helpid = one("SELECT helpid FROM topics WHERE idtopics = ?", i) or ""
    parent = one("SELECT idparent FROM topics WHERE idtopics = ?", i) or ""
    level, p = 0, parent
    while p and p != root_parent:
        level += 1
        p = one("SELECT idparent FROM topics WHERE idtopics = ?", p)
    tags = db.execute("SELECT tagName FROM topics_tags WHERE idtopic = ?", (i,)).fetchall()
    total += len(caption) + len(helpid) + len(parent) + level + len(tags)
print("seconds %f total %d" % (time.perf_counter() - t0, total))
