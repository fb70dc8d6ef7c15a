#!/usr/bin/env python3
# Writes a settings file with N values in one key below the program's settings key (by default
# the settings service's section "Bench"; "Shortcuts" or "RecentPlaces" put them in a key the
# settings model reads and writes back).
import json, sys
path, n = sys.argv[1], int(sys.argv[2])
where = (sys.argv[3] if len(sys.argv) > 3 else "Settings/Bench").split("/")
values = [{"name": "Value%d" % i, "string": "text %d" % i} for i in range(n)]
def key(name, keys=None, values=None):
    k = {"name": name}
    if values: k["values"] = values
    if keys: k["keys"] = keys
    return k
inner = key(where[-1], values=values)
for name in reversed(where[:-1]):
    inner = key(name, [inner])
root = key("", [key("Software", [key("Korvex Software", [key("Folionix", [key("V7", [inner])])])])])
json.dump({"format": "folionix-registry", "version": 1, "root": root}, open(path, "w"))
