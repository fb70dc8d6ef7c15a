// Run before the page is drawn: the reader's remembered theme, else the system's; the "fxn-js"
// class lets the style sheet keep room for what the scripts add.
(function () {
  "use strict";
  var theme = null;
  try {
    theme = window.localStorage.getItem("fxn-theme");
  } catch (e) {
    // no storage: the system's theme
  }
  if (theme !== "dark" && theme !== "light")
    theme = window.matchMedia("(prefers-color-scheme: dark)").matches ? "dark" : "light";
  document.documentElement.setAttribute("data-theme", theme);
  document.documentElement.classList.add("fxn-js");
})();
