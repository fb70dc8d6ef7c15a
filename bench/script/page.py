import io
out = io.StringIO()
entries = [{'title': 'Topic ' + str(k), 'id': k, 'price': k * 0.5} for k in range(10000)]
for _ in range(10):
    out.write('\n<html><head><title>Index</title></head>\n<body>\n<ul>\n')
    for e in entries:
        out.write('  <li id="t'); out.write(str(e['id'])); out.write('"><a href="topic'); out.write(str(e['id']))
        out.write('.htm">'); out.write(e['title']); out.write('</a> '); out.write('%.2f' % e['price']); out.write('</li>\n')
    out.write('</ul>\n</body></html>\n')
print('output length', len(out.getvalue()))
