// The page's behaviour: the contents of toc-data.js (fxnToc: [level, address, caption], texts
// in escaped form) as a tree that folds, the current topic open and marked; the theme switch,
// remembered per reader; "on this page" from the topic's headings; a copy button on code;
// results as the reader types in the search box (the index loaded on first use).
(function () {
  "use strict";

  var root = document.documentElement;

  function remember(key, value) {
    try {
      window.localStorage.setItem(key, value);
    } catch (e) {
      // storage refused (private windows, some file:// set-ups): the choice lasts this page
    }
  }

  function element(tag, className, text) {
    var e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function setFold(button, list, open) {
    button.setAttribute("aria-expanded", open ? "true" : "false");
    list.hidden = !open;
  }

  function addFold(item, list) {
    var button = element("button", "fxn-fold");
    button.type = "button";
    button.setAttribute("aria-label", item.querySelector("a").textContent);
    item.insertBefore(button, item.firstChild);
    setFold(button, list, false);
    button.addEventListener("click", function () {
      setFold(button, list, list.hidden);
    });
    return button;
  }

  function renderToc(nav) {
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
      var link = element("a", "", unescape(fxnToc[i][2]));
      if (href !== "") link.setAttribute("href", href);
      if (current !== "" && href === current) {
        item.className = "fxn-current";
        link.setAttribute("aria-current", "page");
        mark = item;
      }
      item.appendChild(link);
      lists[depth].appendChild(item);
      items.push(item);
    }
    // A fold on every entry with entries below it; the current topic's ancestors and its own
    // entries open.
    var subs = lists[0].querySelectorAll("li > ul");
    for (var s = 0; s < subs.length; s++) {
      var owner = subs[s].parentNode, button = addFold(owner, subs[s]);
      if (mark && owner.contains(mark)) setFold(button, subs[s], true);
    }
    nav.textContent = "";
    nav.appendChild(lists[0]);
    if (mark) nav.scrollTop = Math.max(0, mark.offsetTop - nav.clientHeight / 3);
  }

  function setTheme(button, theme) {
    root.setAttribute("data-theme", theme);
    button.setAttribute("aria-pressed", theme === "dark" ? "true" : "false");
  }

  function themeSwitch(button) {
    setTheme(button, root.getAttribute("data-theme") === "dark" ? "dark" : "light");
    button.addEventListener("click", function () {
      var theme = root.getAttribute("data-theme") === "dark" ? "light" : "dark";
      setTheme(button, theme);
      remember("fxn-theme", theme);
    });
  }

  function menu(button, nav) {
    button.addEventListener("click", function () {
      var open = !nav.classList.contains("fxn-open");
      nav.classList.toggle("fxn-open", open);
      button.setAttribute("aria-expanded", open ? "true" : "false");
    });
  }

  // The topic's second and third level headings, each given an anchor when it has none.
  function onThisPage(aside, main) {
    var headings = main.querySelectorAll("h2, h3");
    if (headings.length === 0) return;
    var list = document.createElement("ul");
    for (var i = 0; i < headings.length; i++) {
      var h = headings[i];
      if (!h.id) h.id = "fxn-h" + (i + 1);
      var item = element("li", h.tagName === "H3" ? "fxn-sub" : "");
      var link = element("a", "", h.textContent);
      link.setAttribute("href", "#" + h.id);
      item.appendChild(link);
      list.appendChild(item);
    }
    aside.appendChild(element("h2", "", aside.getAttribute("aria-label")));
    aside.appendChild(list);
  }

  function copyBySelection(text, done) {
    var area = element("textarea");
    area.value = text;
    area.setAttribute("readonly", "");
    area.setAttribute("aria-hidden", "true");
    area.style.position = "fixed";
    area.style.opacity = "0";
    document.body.appendChild(area);
    area.select();
    try {
      if (document.execCommand("copy")) done();
    } catch (e) {
      // no clipboard here: the reader selects the code by hand
    }
    area.remove();
  }

  function copyText(text, done) {
    if (navigator.clipboard && window.isSecureContext)
      navigator.clipboard.writeText(text).then(done, function () {
        copyBySelection(text, done);
      });
    else
      copyBySelection(text, done);
  }

  function copyButtons(main) {
    var blocks = main.querySelectorAll("pre > code");
    for (var i = 0; i < blocks.length; i++) {
      (function (code) {
        var button = element("button", "fxn-copy", "Copy");
        button.type = "button";
        button.addEventListener("click", function () {
          copyText(code.textContent, function () {
            button.textContent = "Copied";
            setTimeout(function () {
              button.textContent = "Copy";
            }, 1500);
          });
        });
        code.parentNode.insertBefore(button, code);
      })(blocks[i]);
    }
  }

  // Loads the given scripts one after another, then calls done.
  function load(sources, done) {
    if (sources.length === 0) return done();
    var script = document.createElement("script");
    script.src = sources[0];
    script.onload = function () {
      load(sources.slice(1), done);
    };
    script.onerror = done;
    document.head.appendChild(script);
  }

  function searchAsYouType(input, panel) {
    var state = 0;  // 0 not loaded, 1 loading, 2 ready
    function update() {
      if (state === 2 && window.fxnSearch) window.fxnSearch.render(panel, input.value, true, 8);
    }
    function start() {
      if (state !== 0) return;
      state = 1;
      load(["search-data.js", "search-text.js", "search.js"], function () {
        state = 2;
        update();
      });
    }
    input.addEventListener("focus", start);
    input.addEventListener("input", function () {
      start();
      update();
    });
    input.addEventListener("keydown", function (e) {
      if (e.key === "Escape") panel.textContent = "";
    });
    document.addEventListener("click", function (e) {
      if (!input.form.contains(e.target)) panel.textContent = "";
    });
  }

  document.addEventListener("DOMContentLoaded", function () {
    var nav = document.getElementById("fxn-toc");
    if (nav) renderToc(nav);
    var theme = document.getElementById("fxn-theme");
    if (theme) themeSwitch(theme);
    var button = document.getElementById("fxn-menu");
    if (button && nav) menu(button, nav);
    var main = document.getElementById("fxn-main");
    var aside = document.getElementById("fxn-onpage");
    if (main && aside) onThisPage(aside, main);
    if (main) copyButtons(main);
    var input = document.getElementById("fxn-q");
    var panel = document.getElementById("fxn-suggest");
    if (input && panel) searchAsYouType(input, panel);
  });
})();
