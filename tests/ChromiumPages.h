// Pages loaded in headless Chromium (tools/deps/html-site.txt) through a harness page: each
// address in a frame of its own, one after another in one Chromium run, read once its scripts
// have run (the contents entries, the current entry, the neighbour links, the search results).
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <vector>

#include "ToolRun.h"

namespace fxn::test {

// What the harness read from one loaded page.
struct PageView {
    QString page, current, prev, next;
    QStringList toc, results;
    bool loaded = false;
};

// Loads the given addresses one after another in a frame of a harness page, in one Chromium run,
// and reads each page's document once its scripts have run. `consoleLines` gets every console
// message of the pages (script errors, resources that failed to load).
inline std::vector<PageView> inspectPages(const QString& work, const QStringList& urls,
                                          QStringList& consoleLines) {
    const QString harness = work + QStringLiteral("/harness.html");
    {
        QFile f(harness);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray list = QJsonDocument(QJsonArray::fromStringList(urls)).toJson();
        f.write("<!DOCTYPE html><html><body><pre id=\"out\"></pre><script>\nvar urls = " + list +
                R"(;
var out = [];
function hrefs(d, selector) {
  var a = d.querySelectorAll(selector), r = [];
  for (var i = 0; i < a.length; i++) r.push(a[i].getAttribute("href"));
  return r;
}
function one(d, selector) {
  var a = d.querySelector(selector);
  return a ? a.getAttribute("href") : "";
}
function next(i) {
  if (i >= urls.length) {
    document.getElementById("out").textContent = JSON.stringify(out);
    return;
  }
  var frame = document.createElement("iframe");
  frame.onload = function () {
    var d = frame.contentDocument, r = {page: urls[i], loaded: !!d && !!d.body};
    if (r.loaded) {
      r.toc = hrefs(d, "#fxn-toc li > a");
      r.current = one(d, "#fxn-toc li.fxn-current > a");
      r.prev = one(d, "a[rel=prev]");
      r.next = one(d, "a[rel=next]");
      r.results = hrefs(d, "#fxn-results a");
    }
    out.push(r);
    frame.remove();
    next(i + 1);
  };
  frame.src = urls[i];
  document.body.appendChild(frame);
}
next(0);
</script></body></html>)");
    }
    const ToolRun r = RunTool(
        QStringLiteral("chromium"),
        {"--headless", "--no-sandbox", "--disable-gpu", "--user-data-dir=" + work + "/profile",
         "--allow-file-access-from-files", "--enable-logging=stderr", "--v=0",
         "--virtual-time-budget=60000", "--dump-dom", QUrl::fromLocalFile(harness).toString()});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    for (const QString& line : r.err.split(u'\n'))
        if (line.contains(QLatin1String(":CONSOLE")) &&
            !line.contains(QLatin1String("harness.html")))
            consoleLines << line;
    QString json = r.out.section(QStringLiteral("<pre id=\"out\">"), 1).section(u'<', 0, 0);
    json.replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
    std::vector<PageView> views;
    const QJsonArray pages = QJsonDocument::fromJson(json.toUtf8()).array();
    EXPECT_EQ(pages.size(), urls.size()) << r.out.left(2000).toStdString();
    for (const QJsonValue& v : pages) {
        const QJsonObject o = v.toObject();
        PageView p;
        p.page = o.value("page").toString();
        p.loaded = o.value("loaded").toBool();
        p.current = o.value("current").toString();
        p.prev = o.value("prev").toString();
        p.next = o.value("next").toString();
        for (const QJsonValue& h : o.value("toc").toArray()) p.toc << h.toString();
        for (const QJsonValue& h : o.value("results").toArray()) p.results << h.toString();
        views.push_back(p);
    }
    return views;
}

}  // namespace fxn::test
