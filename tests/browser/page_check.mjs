// compare's HTML page in a real browser (Debian's chromium through
// playwright-core): no request and no console error, the DOM's figures equal
// `compare --csv`'s, nothing overflows sideways or overlaps at 1280 and 390
// pixels, the screenshots are not blank, axe-core finds no violation, and
// printing gives pages. Usage:
//   node page_check.mjs PAGE.html TABLE.csv OUT_DIR NAME [csv-numbers-only]
// Prints one line per check ("ok ..." or "FAILED ..."); exits 1 on a failure.
import { chromium } from 'playwright-core';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [pagePath, csvPath, outDir, name, csvMode] = process.argv.slice(2);
const require = createRequire(import.meta.url);
const axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
const pageUrl = pathToFileURL(path.resolve(pagePath)).href;
let failures = 0;
function check(ok, what, detail = '') {
  console.log(`${ok ? 'ok' : 'FAILED'} ${name}: ${what}${detail ? ': ' + detail : ''}`);
  if (!ok) failures++;
}

// RFC 4180 as write_csv writes it: quoted cells, "" for a quote.
function parseCsv(text) {
  const rows = [];
  let row = [], cell = '', quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') { cell += '"'; i++; }
      else if (c === '"') quoted = false;
      else cell += c;
    } else if (c === '"') quoted = true;
    else if (c === ',') { row.push(cell); cell = ''; }
    else if (c === '\n') { row.push(cell); rows.push(row); row = []; cell = ''; }
    else if (c !== '\r') cell += c;
  }
  if (cell !== '' || row.length) { row.push(cell); rows.push(row); }
  return rows;
}

// Every element holding text of its own, and every SVG text: no two of them
// overlap, and none reaches past the viewport's right edge outside a
// scrolled region.
function layoutFindings() {
  const found = [];
  const width = document.documentElement.clientWidth;
  if (document.documentElement.scrollWidth > width)
    found.push(`the page is ${document.documentElement.scrollWidth} px wide in ${width}`);
  const holders = [];
  for (const element of document.body.querySelectorAll('*')) {
    const own = [...element.childNodes].some(n => n.nodeType === 3 && n.textContent.trim());
    if (!own || element.closest('script,style,title')) continue;
    const range = document.createRange();
    for (const node of element.childNodes) {
      if (node.nodeType !== 3 || !node.textContent.trim()) continue;
      range.selectNodeContents(node);
      for (const r of range.getClientRects())
        if (r.width > 0 && r.height > 0) holders.push({ element, r });
    }
  }
  for (const { element, r } of holders) {
    const scroller = element.closest('.wide');
    if (!scroller && r.right > width + 0.5)
      found.push(`"${element.textContent.slice(0, 40)}" ends at ${r.right.toFixed(0)} px`);
  }
  holders.sort((a, b) => a.r.top - b.r.top);
  for (let i = 0; i < holders.length; i++) {
    for (let j = i + 1; j < holders.length && holders[j].r.top < holders[i].r.bottom; j++) {
      const a = holders[i], b = holders[j];
      if (a.element === b.element || a.element.contains(b.element) || b.element.contains(a.element))
        continue;
      const x = Math.min(a.r.right, b.r.right) - Math.max(a.r.left, b.r.left);
      const y = Math.min(a.r.bottom, b.r.bottom) - Math.max(a.r.top, b.r.top);
      if (x > 1 && y > 1)
        found.push(`"${a.element.textContent.slice(0, 30)}" overlaps "${b.element.textContent.slice(0, 30)}"`);
    }
  }
  return found.slice(0, 10);
}

// The share of a PNG's pixels that are not the page's white.
async function inkShare(browser, png) {
  const page = await browser.newPage();
  const share = await page.evaluate(async (base64) => {
    const bytes = Uint8Array.from(atob(base64), c => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    const data = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    let ink = 0;
    for (let i = 0; i < data.length; i += 4)
      if (data[i] < 240 || data[i + 1] < 240 || data[i + 2] < 240) ink++;
    return ink / (data.length / 4);
  }, png.toString('base64'));
  await page.close();
  return share;
}

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'whetstone-page-'));
const root = typeof process.getuid === 'function' && process.getuid() === 0;
// An empty profile of its own; the sandbox left on unless running as root.
const browser = await chromium.launchPersistentContext(profile, {
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  chromiumSandbox: !root,
  args: ['--disable-gpu', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
  viewport: { width: 1280, height: 900 },
});
try {
  const page = await browser.newPage();
  const requests = [], errors = [];
  page.on('request', r => { if (r.url() !== pageUrl) requests.push(r.url()); });
  page.on('console', m => { if (m.type() === 'error' || m.type() === 'warning') errors.push(m.text()); });
  page.on('pageerror', e => errors.push(String(e)));
  await page.goto(pageUrl, { waitUntil: 'load' });
  await page.waitForTimeout(300);
  check(requests.length === 0, 'no request attempted', requests.slice(0, 3).join(' '));
  check(errors.length === 0, 'no console error', errors.slice(0, 3).join(' | '));
  const scripts = await page.evaluate(() =>
    [...document.scripts].filter(s => s.type !== 'application/json').length);
  check(scripts === 0, 'no script to run', `${scripts} found`);

  const domRows = await page.evaluate(() =>
    [...document.querySelectorAll('tr.csv')].map(tr => [...tr.cells].map(td => td.textContent)));
  const csv = parseCsv(fs.readFileSync(csvPath, 'utf8'));
  const headings = csv.shift();
  const numeric = headings.map((h, i) => i >= 4 && i < 15);
  let differing = [];
  if (domRows.length !== csv.length) differing.push(`${domRows.length} rows, the CSV ${csv.length}`);
  csv.forEach((row, r) => row.forEach((cell, c) => {
    if (csvMode === 'csv-numbers-only' && !numeric[c]) return;
    if (!domRows[r] || domRows[r][c] !== cell)
      differing.push(`row ${r + 1} ${headings[c]}: page "${domRows[r] && domRows[r][c]}", CSV "${cell}"`);
  }));
  if (csv.length || domRows.length)
    check(differing.length === 0, `the figures equal compare --csv (${csv.length} rows)`,
        differing.slice(0, 3).join('; '));

  for (const width of [1280, 390]) {
    await page.setViewportSize({ width, height: width === 390 ? 844 : 900 });
    await page.waitForTimeout(100);
    const found = await page.evaluate(layoutFindings);
    check(found.length === 0, `${width} px: nothing overflows sideways, no text overlaps`,
          found.join('; '));
    const full = await page.screenshot({ fullPage: true });
    const share = await inkShare(browser, full);
    check(share > 0.01, `${width} px: the screenshot is not blank`, `${(share * 100).toFixed(1)} % ink`);
    // The top of the page, charts included where they fit, for the docs.
    const tall = await page.evaluate(() => document.documentElement.scrollHeight);
    await page.screenshot({ path: path.join(outDir, `${name}-${width}.png`), fullPage: true,
                            clip: { x: 0, y: 0, width, height: Math.min(tall, width === 390 ? 1600 : 2200) } });
  }

  const pdf = await page.pdf({ format: 'A4', printBackground: true });
  const pages = (pdf.toString('latin1').match(/\/Type\s*\/Page[^s]/g) || []).length;
  fs.writeFileSync(path.join(outDir, `${name}.pdf`), pdf);
  check(pages >= 1, 'printing gives pages', `${pages} pages`);

  // axe-core is evaluated through the browser's debugging protocol, which the
  // page's policy does not govern (the page itself still may not run a script).
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.evaluate(axeSource);
  const violations = await page.evaluate(async () => {
    if (!window.axe) return ['axe-core could not be loaded'];
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations.map(v => `${v.id} (${v.nodes.length}): ${v.help}`);
  });
  check(violations.length === 0, 'axe-core finds no violation', violations.join('; '));
} finally {
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
process.exit(failures ? 1 : 0);
