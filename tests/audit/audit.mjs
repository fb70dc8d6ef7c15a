// Audits pages of a built web site as readers' tools do: Lighthouse must score 100 in
// accessibility, best practices and SEO (performance is printed; the goal is 95) with the mobile
// preset in the light theme on every page, and on the pages marked with a leading "+" with the
// desktop preset and in the dark theme too; axe-core must find no violation of the WCAG 2.1 A
// and AA rules on any page in either theme. The site is served from a loopback port; Chromium
// is the one PUPPETEER_EXECUTABLE_PATH names, one at a time.
// Usage: node audit.mjs <site folder> [+]<page>...   (one line per check, exit 1 on a fault)
import {createServer} from "node:http";
import {readFile} from "node:fs/promises";
import {createRequire} from "node:module";
import path from "node:path";
import lighthouse from "lighthouse";
import desktopConfig from "lighthouse/core/config/desktop-config.js";
import * as chromeLauncher from "chrome-launcher";
import puppeteer from "puppeteer-core";

const require = createRequire(import.meta.url);
const axeSource = await readFile(require.resolve("axe-core/axe.min.js"), "utf8");
const [siteArg, ...pageArgs] = process.argv.slice(2);
if (!siteArg || pageArgs.length === 0) {
  console.error("usage: node audit.mjs <site folder> [+]<page>...");
  process.exit(2);
}
const pages = pageArgs.map(a => a.replace(/^\+/, ""));
const everyPreset = new Set(pageArgs.filter(a => a.startsWith("+")).map(a => a.slice(1)));
const site = path.resolve(siteArg);
const types = {".html": "text/html; charset=utf-8", ".css": "text/css", ".js": "text/javascript",
               ".svg": "image/svg+xml", ".png": "image/png", ".jpg": "image/jpeg",
               ".gif": "image/gif"};

// Files of the site only: a path that leaves the folder is not found.
const server = createServer(async (req, res) => {
  const name = decodeURIComponent(new URL(req.url, "http://localhost").pathname);
  const file = path.join(site, name);
  if (!file.startsWith(site + path.sep)) {
    res.writeHead(404).end();
    return;
  }
  try {
    const body = await readFile(file);
    res.writeHead(200, {"Content-Type": types[path.extname(file).toLowerCase()] ||
                                        "application/octet-stream"});
    res.end(body);
  } catch {
    res.writeHead(404).end();
  }
});
await new Promise(done => server.listen(0, "127.0.0.1", done));
const base = `http://localhost:${server.address().port}/`;

// Performance is printed, not asserted: its score follows the machine's load (the goal is 95).
const wanted = {performance: 0, accessibility: 1, "best-practices": 1, seo: 1};
let faults = 0;

function fault(text) {
  faults++;
  console.log("FAIL " + text);
}

async function withChromium(dark, work) {
  const flags = ["--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                 "--disable-dev-shm-usage"];
  if (dark) flags.push("--force-dark-mode", "--blink-settings=preferredColorScheme=0");
  const chrome = await chromeLauncher.launch({
    chromePath: process.env.PUPPETEER_EXECUTABLE_PATH || "/usr/bin/chromium", chromeFlags: flags});
  try {
    await work(chrome.port);
  } finally {
    await chrome.kill();
  }
}

async function runLighthouse(port, page, label, config) {
  const result = await lighthouse(base + page, {port, output: "json", logLevel: "error",
                                                onlyCategories: Object.keys(wanted)}, config);
  const lhr = result.lhr;
  if (lhr.runtimeError) {
    fault(`${page} ${label}: ${lhr.runtimeError.message}`);
    return;
  }
  const scores = [];
  for (const [id, least] of Object.entries(wanted)) {
    const category = lhr.categories[id];
    const score = category.score === null ? 0 : category.score;
    scores.push(`${id} ${Math.round(score * 100)}`);
    if (score < least) {
      const missed = category.auditRefs
        .filter(ref => ref.weight > 0 && lhr.audits[ref.id].score !== null &&
                       lhr.audits[ref.id].score < 1)
        .map(ref => {
          const items = (lhr.audits[ref.id].details || {}).items || [];
          const where = items.slice(0, 3).map(i => i.text || (i.node && i.node.snippet) || "");
          return where.length ? `${ref.id}: ${where.join(" | ")}` : ref.id;
        });
      fault(`${page} ${label}: ${id} ${Math.round(score * 100)} (${missed.join(", ")})`);
    }
  }
  console.log(`lighthouse ${page} ${label}: ${scores.join(", ")}`);
}

async function runAxe(port, page, theme) {
  const browser = await puppeteer.connect({browserURL: `http://127.0.0.1:${port}`});
  try {
    const tab = await browser.newPage();
    await tab.emulateMediaFeatures([{name: "prefers-color-scheme", value: theme}]);
    // The start page moves on to its topic at once: the page audited is the one that stays.
    await tab.goto(base + page, {waitUntil: "networkidle0"});
    const shown = await tab.evaluate(() => document.documentElement.getAttribute("data-theme"));
    if (shown !== null && shown !== theme) fault(`${page} ${theme}: the page shows the ${shown} theme`);
    await tab.evaluate(axeSource);
    const result = await tab.evaluate(() => window.axe.run(document, {
      runOnly: {type: "tag", values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"]}}));
    for (const v of result.violations)
      fault(`${page} ${theme} axe ${v.id}: ${v.nodes.map(n => n.target.join(" ")).join("; ")}`);
    console.log(`axe ${page} ${theme}: ${result.violations.length} violations, ` +
                `${result.passes.length} rules passed`);
    await tab.close();
  } finally {
    browser.disconnect();
  }
}

try {
  await withChromium(false, async port => {
    for (const page of pages) {
      await runLighthouse(port, page, "mobile light", undefined);
      if (everyPreset.has(page)) await runLighthouse(port, page, "desktop light", desktopConfig);
      await runAxe(port, page, "light");
    }
  });
  await withChromium(true, async port => {
    for (const page of pages) {
      if (everyPreset.has(page)) await runLighthouse(port, page, "mobile dark", undefined);
      await runAxe(port, page, "dark");
    }
  });
} finally {
  server.close();
}
console.log(faults === 0 ? "all checks passed" : `${faults} faults`);
process.exit(faults === 0 ? 0 : 1);
