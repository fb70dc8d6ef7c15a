#!/usr/bin/env python3
# Writes a settings file with N values in one section of the program's settings key.
import json, sys
path, n = sys.argv[1], int(sys.argv[2])
values = [{"name": "Value%d" % i, "string": "text %d" % i} for i in range(n)]
def key(name, keys=None, values=None):
    k = {"name": name}
    if values: k["values"] = values
    if keys: k["keys"] = keys
    return k
root = key("", [key("Software", [key("Korvex Software", [key("Folionix", [key("V7", [
    key("Settings", [key("Bench", values=values)])])])])])])
json.dump({"format": "folionix-registry", "version": 1, "root": root}, open(path, "w"))
