// Full-text search over search-data.js: aTl lists the topics as [address, caption] (escaped;
// the caption HTML-encoded first), oWl alternates a word and its [topic index, count] pairs.
// The query is split and lower-cased as the index was built; a topic must hold every word, and
// topics are ranked by their occurrences.
(function () {
  "use strict";

  var SEPARATORS = "\u0000\t\n\r !\"$'()*+,-./:;<=>?[\\]^{}";
  var MIN_LENGTH = 3;

  // Each UTF-16 unit alone, as the index was built: a character whose lower case is more than
  // one (U+0130) stays as it is.
  function lowerEach(word) {
    var out = "";
    for (var i = 0; i < word.length; i++) {
      var c = word.charAt(i), l = c.toLowerCase();
      out += l.length === 1 ? l : c;
    }
    return out;
  }

  function words(text) {
    var result = [], word = "";
    for (var i = 0; i <= text.length; i++) {
      var c = i < text.length ? text.charAt(i) : " ";
      if (SEPARATORS.indexOf(c) >= 0) {
        if (word.length >= MIN_LENGTH && result.indexOf(lowerEach(word)) < 0)
          result.push(lowerEach(word));
        word = "";
      } else {
        word += c;
      }
    }
    return result;
  }

  // Text of an HTML-encoded caption, decoded without running it as markup.
  function decodeText(encoded) {
    var area = document.createElement("textarea");
    area.innerHTML = encoded;
    return area.value;
  }

  function search(list) {
    var index = {};
    for (var i = 0; i + 1 < oWl.length; i += 2) index["~" + oWl[i]] = oWl[i + 1];
    var total = null;
    for (var w = 0; w < list.length; w++) {
      var entries = index["~" + list[w]] || [], next = {};
      for (var j = 0; j < entries.length; j++) {
        var t = entries[j][0];
        if (total === null || total.hasOwnProperty(t))
          next[t] = (total === null ? 0 : total[t]) + entries[j][1];
      }
      total = next;
    }
    var ranked = [];
    for (var k in total || {}) ranked.push([Number(k), total[k]]);
    ranked.sort(function (a, b) { return b[1] - a[1] || a[0] - b[0]; });
    return ranked;
  }

  function show() {
    var query = new URLSearchParams(window.location.search).get("q") || "";
    var box = document.getElementById("fxn-query");
    var summary = document.getElementById("fxn-summary");
    var results = document.getElementById("fxn-results");
    box.value = query;
    if (!window.bSearchDataLoaded) {
      summary.textContent = "The search index could not be loaded.";
      return;
    }
    var list = words(query);
    if (list.length === 0) {
      summary.textContent = query.trim() === "" ? "" : "Type words of at least " + MIN_LENGTH + " characters.";
      return;
    }
    var ranked = search(list);
    summary.textContent = ranked.length === 0 ? "No topic contains all of these words." :
      ranked.length + (ranked.length === 1 ? " topic found." : " topics found.");
    for (var i = 0; i < ranked.length; i++) {
      var topic = aTl[ranked[i][0]];
      var item = document.createElement("li");
      var link = document.createElement("a");
      link.setAttribute("href", unescape(topic[0]));
      link.textContent = decodeText(unescape(topic[1]));
      item.appendChild(link);
      results.appendChild(item);
    }
  }

  document.addEventListener("DOMContentLoaded", show);
})();
