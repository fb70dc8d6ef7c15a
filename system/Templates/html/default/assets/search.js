// Full-text search over search-data.js: aTl lists the topics as [address, caption] (escaped;
// the caption HTML-encoded first), oWl alternates a word and its [topic index, count] pairs;
// search-text.js (fxnLines) gives each address its first lines. The query is split and
// lower-cased as the index was built; a topic must hold every word, and topics are ranked by
// their occurrences. While the reader types, the last word also matches the words it begins.
// The search page lists the results of its address's query; every page's search box shows
// them as the reader types (fxnSearch.render).
(function () {
  "use strict";

  var SEPARATORS = "\u0000\t\n\r !\"$'()*+,-./:;<=>?[\\]^{}";
  var MIN_LENGTH = 3;
  var index = null, words = [], lines = null;

  // Each UTF-16 unit alone, as the index was built: a character whose lower case is more than
  // one (U+0130) stays as it is, so the text keeps its length.
  function lowerEach(word) {
    var out = "";
    for (var i = 0; i < word.length; i++) {
      var c = word.charAt(i), l = c.toLowerCase();
      out += l.length === 1 ? l : c;
    }
    return out;
  }

  function split(text) {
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

  function prepare() {
    if (index) return;
    index = {};
    for (var i = 0; i + 1 < oWl.length; i += 2) {
      index["~" + oWl[i]] = oWl[i + 1];
      words.push(oWl[i]);
    }
    lines = {};
    if (typeof fxnLines !== "undefined")
      for (var j = 0; j < fxnLines.length; j++) lines["~" + unescape(fxnLines[j][0])] = unescape(fxnLines[j][1]);
  }

  // The entries of a word; with `prefix`, those of every word it begins, merged per topic.
  function entriesOf(word, prefix) {
    if (!prefix) return index["~" + word] || [];
    var merged = {}, result = [];
    for (var i = 0; i < words.length; i++) {
      if (words[i].lastIndexOf(word, 0) !== 0) continue;
      var entries = index["~" + words[i]];
      for (var j = 0; j < entries.length; j++)
        merged[entries[j][0]] = (merged[entries[j][0]] || 0) + entries[j][1];
    }
    for (var t in merged) result.push([Number(t), merged[t]]);
    return result;
  }

  function find(list, prefixLast) {
    var total = null;
    for (var w = 0; w < list.length; w++) {
      var entries = entriesOf(list[w], prefixLast && w === list.length - 1), next = {};
      for (var j = 0; j < entries.length; j++) {
        var t = entries[j][0];
        if (total === null || total.hasOwnProperty(t))
          next[t] = (total === null ? 0 : total[t]) + entries[j][1];
      }
      total = next;
    }
    var ranked = [];
    for (var k in total || {}) ranked.push([Number(k), total[k]]);
    ranked.sort(function (a, b) {
      return b[1] - a[1] || a[0] - b[0];
    });
    return ranked;
  }

  // Appends the text to the element with every occurrence of the query's words marked; the
  // text is never read as markup.
  function appendMarked(parent, text, list) {
    var lower = lowerEach(text), at = 0;
    while (at < text.length) {
      var best = -1, length = 0;
      for (var w = 0; w < list.length; w++) {
        var p = lower.indexOf(list[w], at);
        if (p >= 0 && (best < 0 || p < best)) {
          best = p;
          length = list[w].length;
        }
      }
      if (best < 0) break;
      if (best > at) parent.appendChild(document.createTextNode(text.substring(at, best)));
      var mark = document.createElement("mark");
      mark.textContent = text.substr(best, length);
      parent.appendChild(mark);
      at = best + length;
    }
    if (at < text.length) parent.appendChild(document.createTextNode(text.substring(at)));
  }

  function resultItem(topicIndex, list) {
    var topic = aTl[topicIndex];
    var href = unescape(topic[0]);
    var item = document.createElement("li");
    var link = document.createElement("a");
    link.setAttribute("href", href);
    var title = document.createElement("span");
    appendMarked(title, decodeText(unescape(topic[1])), list);
    link.appendChild(title);
    var first = lines["~" + href];
    if (first) {
      var text = document.createElement("span");
      text.className = "fxn-lines";
      appendMarked(text, first, list);
      link.appendChild(text);
    }
    item.appendChild(link);
    return item;
  }

  // Shows the results of the query in the container: a line saying how many, then the list
  // (at most `limit` entries when given). `typing` matches the last word as a beginning.
  function render(container, query, typing, limit) {
    container.textContent = "";
    if (query.trim() === "") return;
    var summary = document.createElement("p");
    container.appendChild(summary);
    if (!window.bSearchDataLoaded) {
      summary.textContent = "The search index could not be loaded.";
      return;
    }
    prepare();
    var list = split(query);
    if (list.length === 0) {
      summary.textContent = "Type words of at least " + MIN_LENGTH + " characters.";
      return;
    }
    var last = query.charAt(query.length - 1);
    var ranked = find(list, typing && SEPARATORS.indexOf(last) < 0);
    summary.textContent = ranked.length === 0 ? "No topic contains all of these words." :
      ranked.length + (ranked.length === 1 ? " topic found." : " topics found.");
    var results = document.createElement("ol");
    var shown = limit ? Math.min(limit, ranked.length) : ranked.length;
    for (var i = 0; i < shown; i++) results.appendChild(resultItem(ranked[i][0], list));
    if (shown > 0) container.appendChild(results);
  }

  window.fxnSearch = {render: render};

  // The search page: the results of the address's query, renewed as the reader types.
  function page() {
    var box = document.getElementById("fxn-query");
    var area = document.getElementById("fxn-found");
    if (!box || !area) return;
    var query = new URLSearchParams(window.location.search).get("q") || "";
    box.value = query;
    function show(typing) {
      render(area, box.value, typing);
      var results = area.querySelector("ol");
      if (results) results.id = "fxn-results";
      var summary = area.querySelector("p");
      if (summary) summary.id = "fxn-summary";
    }
    show(false);
    box.addEventListener("input", function () {
      show(true);
      if (window.history.replaceState) {
        var address = window.location.pathname + (box.value ? "?q=" + encodeURIComponent(box.value) : "");
        try {
          window.history.replaceState(null, "", address);
        } catch (e) {
          // some file:// set-ups refuse it: the address keeps the first query
        }
      }
    });
  }

  if (document.readyState === "loading")
    document.addEventListener("DOMContentLoaded", page);
  else
    page();
})();
