// Renders the table of contents of toc-data.js (fxnToc: [level, address, caption], texts in
// escaped form) into the page's navigation, its own entry marked.
(function () {
  "use strict";

  function render(nav) {
    if (typeof fxnToc === "undefined") return;
    var current = nav.getAttribute("data-current") || "";
    var lists = [document.createElement("ul")], items = [], mark = null;
    for (var i = 0; i < fxnToc.length; i++) {
      var depth = Math.max(1, Math.min(fxnToc[i][0], lists.length + 1)) - 1;
      if (depth === lists.length) {
        var sub = document.createElement("ul");
        items[depth - 1].appendChild(sub);
        lists.push(sub);
      }
      lists.length = depth + 1;
      items.length = depth;
      var href = unescape(fxnToc[i][1]);
      var item = document.createElement("li");
      var link = document.createElement("a");
      if (href !== "") link.setAttribute("href", href);
      link.textContent = unescape(fxnToc[i][2]);
      if (current !== "" && href === current) {
        item.className = "fxn-current";
        link.setAttribute("aria-current", "page");
        mark = item;
      }
      item.appendChild(link);
      lists[depth].appendChild(item);
      items.push(item);
    }
    nav.textContent = "";
    nav.appendChild(lists[0]);
    if (mark) nav.scrollTop = Math.max(0, mark.offsetTop - nav.clientHeight / 3);
  }

  document.addEventListener("DOMContentLoaded", function () {
    var nav = document.getElementById("fxn-toc");
    if (nav) render(nav);
  });
})();
