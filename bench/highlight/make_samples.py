# Writes the three 10,000-line samples (C++, HTML, Python) into the folder given.
import sys, os
out = sys.argv[1]
cpp = []
for i in range(1000):
    cpp += ["// Function number %d computes a value" % i,
            "#define LIMIT_%d %d" % (i, i * 7),
            "static int compute_%d(int a, const char* s) {" % i,
            "    /* a block comment with \"quotes\" */",
            "    double x = 0x%X + 1.5e3 + 'c';" % i,
            "    if (a < LIMIT_%d && s != nullptr) return a * 2;" % i,
            "    for (int k = 0; k < 10; ++k) a += k;",
            "    std::string t = \"text %d\";" % i,
            "    return a + static_cast<int>(x);",
            "}"]
html = ["<!DOCTYPE html>", "<html>", "<head><title>Sample</title></head>", "<body>"]
while len(html) < 9998:
    n = len(html)
    html += ["<div class=\"row r%d\" id=\"x%d\">" % (n, n),
             "  <p>Paragraph &amp; text with <b>bold</b> and <a href=\"page%d.html\">a link</a></p>" % n,
             "  <!-- a comment -->",
             "  <img src=\"p%d.png\" alt=\"picture\" width=\"10\">" % n,
             "</div>"]
html = html[:9998] + ["</body>", "</html>"]
py = []
for i in range(1000):
    py += ["# Function number %d" % i,
           "def compute_%d(a, s=None):" % i,
           "    \"\"\"Docstring of the function.\"\"\"",
           "    x = 0x%x + 1.5e3" % i,
           "    if a < %d and s is not None:" % i,
           "        return a * 2",
           "    for k in range(10):",
           "        a += k",
           "    t = 'text %d'" % i,
           "    return a + int(x)"]
for name, lines in (("sample.cpp", cpp), ("sample.html", html), ("sample.py", py)):
    with open(os.path.join(out, name), "w") as f:
        f.write("\n".join(lines) + "\n")
