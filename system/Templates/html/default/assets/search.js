// Full-text search over the index written by the build: aTl lists the topics as
// [address, caption], oWl alternates a word and its [topic index, count] pairs.
(function () {
  "use strict";

  // The characters that end a word, as the index was built.
  var SEPARATORS = "\u0000\t\n\r !\"$'()*+,-./:;<=>?[\\]^{}";

  function words(text) {
    var result = [], word = "";
    for (var i = 0; i <= text.length; i++) {
      var c = i < text.length ? text.charAt(i) : " ";
      if (SEPARATORS.indexOf(c) >= 0) {
        if (word.length > 0) result.push(word.replace(/[A-Z]/g, function (l) { return l.toLowerCase(); }));
        word = "";
      } else {
        word += c;
      }
    }
    return result;
  }

  // Topic index -> count for one word; the prefix of a word finds the longer words too.
  function matches(word) {
    var found = {};
    for (var i = 0; i + 1 < oWl.length; i += 2) {
      if (oWl[i].indexOf(word) !== 0) continue;
      var entries = oWl[i + 1];
      for (var j = 0; j < entries.length; j++)
        found[entries[j][0]] = (found[entries[j][0]] || 0) + entries[j][1];
    }
    return found;
  }

  function search(query) {
    var list = words(query), total = null;
    for (var w = 0; w < list.length; w++) {
      var found = matches(list[w]), next = {};
      for (var t in found)
        if (total === null || t in total) next[t] = (total === null ? 0 : total[t]) + found[t];
      total = next;
    }
    var ranked = [];
    for (var k in total || {}) ranked.push([Number(k), total[k]]);
    ranked.sort(function (a, b) { return b[1] - a[1]; });
    return ranked;
  }

  function show() {
    var query = new URLSearchParams(window.location.search).get("q") || "";
    var box = document.getElementById("fxn-query");
    box.value = query;
    if (!window.bSearchDataLoaded || query.trim() === "") return;
    var results = document.getElementById("fxn-results");
    var ranked = search(query);
    document.getElementById("fxn-none").hidden = ranked.length > 0;
    for (var i = 0; i < ranked.length; i++) {
      var topic = aTl[ranked[i][0]];
      var item = document.createElement("li");
      var link = document.createElement("a");
      link.href = unescape(topic[0]);
      // The caption is HTML-encoded before it is escaped: it is markup, not text.
      link.innerHTML = unescape(topic[1]);
      item.appendChild(link);
      results.appendChild(item);
    }
  }

  document.addEventListener("DOMContentLoaded", show);
})();
