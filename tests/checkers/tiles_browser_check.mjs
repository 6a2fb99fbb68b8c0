// The page of --tiles in a real browser (Debian's chromium, driven by playwright-core), opened
// from file:// with no server: no console error, every tile in view loaded, square pixels
// at the highest zoom with the tiles' own colours, and the readout naming the cell and the
// value under the pointer, and a bin's reduced value when zoomed out; on a table with names,
// the readout gives the row's and the column's, also turned by --transpose and --origin, and
// a name written to break out of its script or into markup shows as text and runs nothing.
// Usage: node tiles_browser_check.mjs HEATMAP [PLAYWRIGHT_DIR]. Exits 77 (skipped) without
// chromium or playwright-core.
import { execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

const [heatmap, playwrightDir] = process.argv.slice(2);
function skip(why) {
  console.log(`skipped: ${why}`);
  process.exit(77);
}
let chromium;
try {
  const require = createRequire(path.join(playwrightDir || process.cwd(), "index.js"));
  ({ chromium } = require("playwright-core"));
} catch {
  skip("playwright-core is not installed");
}
const browserPath = process.env.HEATMAP_CHROMIUM ||
  ["/usr/bin/chromium", "/usr/bin/chromium-browser"].find((p) => fs.existsSync(p));
if (!browserPath) skip("no chromium found (set HEATMAP_CHROMIUM)");

const failures = [];
let checks = 0;
function check(ok, what) {
  ++checks;
  if (!ok) failures.push(what);
  console.log(`${ok ? "ok  " : "FAIL"} ${what}`);
}

// A matrix whose every cell has a value of its own, so the readout can only be right for
// the right cell: 300 rows of 700 columns (two levels below the top), a missing cell too.
const work = fs.mkdtempSync(path.join(os.tmpdir(), "heatmap-tiles-"));
const rows = 300, columns = 700;
const valueOf = (r, c) => r * 1000 + c;
let text = "";
for (let r = 0; r < rows; ++r) {
  const line = [];
  for (let c = 0; c < columns; ++c) line.push(r === 5 && c === 7 ? "nan" : String(valueOf(r, c)));
  text += line.join(",") + "\n";
}
fs.writeFileSync(path.join(work, "m.csv"), text);
const out = path.join(work, "pyramid");
execFileSync(heatmap, ["--tiles", "--title=Cells", path.join(work, "m.csv"), out]);

// A table with a header and row names, as pandas writes one (the corner empty): 300 rows, so
// that level 0 has bins of 2 x 2, of 6 columns, each cell's value its own. Some names try to
// end the labels' script, to be markup, or to end a string of JavaScript; the cell at row 3,
// column 2 has hostile names on both sides.
const named = { rows: 300, columns: 6 };
const namedValue = (r, c) => r * 10 + c;
const rowName = (r) => r === 3 ? "caf\u00e9 \"q\" \\ \u2028 </script><script>window.injected = 3</script>" : `r${r}`;
const columnName = (c) => c === 2 ? "<img src=x onerror=window.injected=1>" : c === 4 ? "</script><script>window.injected=2</script>" : `c${c}`;
const csvField = (name) => `"${name.replaceAll('"', '""')}"`;
let namedText = ["", ...Array.from({ length: named.columns }, (_, c) => csvField(columnName(c)))].join(",") + "\n";
for (let r = 0; r < named.rows; ++r)
  namedText += [csvField(rowName(r)), ...Array.from({ length: named.columns }, (_, c) => namedValue(r, c))].join(",") + "\n";
fs.writeFileSync(path.join(work, "named.csv"), namedText);
const namedOuts = {};
for (const [name, options] of [["as read", []], ["transposed", ["--transpose"]],
                               ["transposed from below", ["--transpose", "--origin=lower"]]]) {
  namedOuts[name] = path.join(work, `named-${Object.keys(namedOuts).length}`);
  execFileSync(heatmap, ["--tiles", ...options, path.join(work, "named.csv"), namedOuts[name]]);
}

const browser = await chromium.launch({
  executablePath: browserPath,
  args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync"],
});
try {
  const page = await browser.newPage({ viewport: { width: 1000, height: 700 } });
  const errors = [];
  page.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("requestfailed", (r) => errors.push(`failed: ${r.url()}`));
  await page.goto("file://" + path.join(out, "index.html"));
  const allTilesLoaded = () => page.waitForFunction(() => {
    const tiles = [...document.querySelectorAll("img.leaflet-tile")];
    return tiles.length > 0 && tiles.every((t) => t.complete && t.naturalWidth > 0) &&
      document.querySelectorAll(".leaflet-tile-loading").length === 0;
  }, null, { timeout: 30000 });
  await allTilesLoaded();
  check(await page.title() === "Cells", "the page's title is --title's");

  // The highest level, zoomed in twice more: each cell 4 x 4 screen pixels.
  const top = await page.evaluate(() => window.HEATMAP_TILES.levels - 1);
  check(top === 2, `a 300 x 700 matrix has three levels (top ${top})`);
  const cell = { row: 120, column: 333 };
  await page.evaluate(([z, c]) => {
    const map = window.heatmapMap;
    map.setView(map.unproject([c.column + 0.5, c.row + 0.5], z), z + 2, { animate: false });
  }, [top, cell]);
  await allTilesLoaded();
  const box = await page.locator("#map").boundingBox();
  const centre = { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2) };
  await page.mouse.move(centre.x, centre.y);
  await page.waitForFunction(() => document.getElementById("readout").textContent !== "", null, { timeout: 10000 });
  const readout = await page.textContent("#readout");
  check(readout === `row ${cell.row}, column ${cell.column}: ${valueOf(cell.row, cell.column)}`,
        `the readout names the cell under the pointer: '${readout}'`);

  // Crisp pixels: the screen around the pointer is one colour per cell, that of the tile's
  // own pixel, with no blend at the cells' borders.
  const shot = await page.screenshot({ clip: { x: centre.x - 8, y: centre.y - 8, width: 16, height: 16 } });
  const tilePng = fs.readFileSync(path.join(out, "tiles", String(top), "1", "0.png"));
  const blank = await browser.newPage();
  const colours = await blank.evaluate(async ([shotData, tileData, c]) => {
    const load = (data) => new Promise((done) => {
      const img = new Image();
      img.onload = () => done(img);
      img.src = "data:image/png;base64," + data;
    });
    const pixels = (img) => {
      const canvas = document.createElement("canvas");
      canvas.width = img.width;
      canvas.height = img.height;
      const context = canvas.getContext("2d");
      context.drawImage(img, 0, 0);
      return context.getImageData(0, 0, img.width, img.height).data;
    };
    const shot = pixels(await load(shotData)), tile = pixels(await load(tileData));
    const at = (data, width, x, y) => Array.from(data.slice((y * width + x) * 4, (y * width + x) * 4 + 3)).join(",");
    const distinct = new Set();
    for (let y = 0; y < 16; ++y) for (let x = 0; x < 16; ++x) distinct.add(at(shot, 16, x, y));
    return { distinct: [...distinct], expected: at(tile, 256, c.column - 256, c.row) };
  }, [shot.toString("base64"), tilePng.toString("base64"), cell]);
  check(colours.distinct.length <= 16 && colours.distinct.includes(colours.expected),
        `pixels are square and the tile's own colours (${colours.distinct.join(" ")}; the cell's ${colours.expected})`);

  // Level 0: each pixel a bin of 4 x 4 cells, whose mean the readout gives.
  await page.evaluate(() => {
    const map = window.heatmapMap;
    map.setView(map.unproject([40.5, 20.5], 0), 0, { animate: false });
  });
  await allTilesLoaded();
  const binBox = await page.evaluate(() => {
    const map = window.heatmapMap;
    const p = map.latLngToContainerPoint(map.unproject([40.5, 20.5], 0));
    const m = document.getElementById("map").getBoundingClientRect();
    return { x: m.left + p.x, y: m.top + p.y };
  });
  await page.mouse.move(binBox.x, binBox.y);
  await page.waitForFunction(() => /mean/.test(document.getElementById("readout").textContent), null, { timeout: 10000 });
  const reduced = await page.textContent("#readout");
  // One screen pixel a bin: which bin the pointer lands on may differ by one, but it must be a
  // bin of 4 x 4 cells, named with the mean of its cells (that of its corners, here).
  const bin = /^rows (\d+)-(\d+), columns (\d+)-(\d+): mean (\S+)$/.exec(reduced);
  const [r0, r1, c0, c1, shown] = bin ? bin.slice(1).map(Number) : [];
  check(bin && r0 % 4 === 0 && r1 === r0 + 3 && c0 % 4 === 0 && c1 === c0 + 3 &&
        shown === (valueOf(r0, c0) + valueOf(r1, c1)) / 2, `zoomed out, a bin's mean: '${reduced}'`);

  // The named table: the picture's cell under the pointer at the highest zoom, and the names
  // of the matrix's row and column behind it, whichever way the picture lies.
  // The view cannot centre a cell near a narrow picture's edge: the pointer goes where the
  // cell is drawn.
  async function readoutAt(picture) {
    const at = await page.evaluate(([c]) => {
      const map = window.heatmapMap;
      const z = window.HEATMAP_TILES.levels - 1;
      const centre = map.unproject([c.column + 0.5, c.row + 0.5], z);
      map.setView(centre, z + 2, { animate: false });
      document.getElementById("readout").textContent = "";
      const p = map.latLngToContainerPoint(centre);
      const m = document.getElementById("map").getBoundingClientRect();
      return { x: m.left + p.x, y: m.top + p.y };
    }, [picture]);
    await allTilesLoaded();
    await page.mouse.move(box.x + 2, box.y + 2);   // away first: a move to where it is is no move
    await page.mouse.move(at.x, at.y);
    await page.waitForFunction(() => document.getElementById("readout").textContent.startsWith("row"), null,
                               { timeout: 10000 });
    return page.textContent("#readout");
  }
  const cellText = (r, c) => `row ${r} "${rowName(r)}", column ${c} "${columnName(c)}": ${namedValue(r, c)}`;
  const pictures = {   // the picture's cell that shows matrix row 3, column 2 (and row 10, column 4)
    "as read": [{ row: 3, column: 2 }, { row: 10, column: 4 }],
    "transposed": [{ row: 2, column: 3 }, { row: 4, column: 10 }],
    "transposed from below": [{ row: named.columns - 1 - 2, column: 3 }, { row: named.columns - 1 - 4, column: 10 }],
  };
  for (const [name, out] of Object.entries(namedOuts)) {
    await page.goto("file://" + path.join(out, "index.html"));
    await allTilesLoaded();
    const shown = [await readoutAt(pictures[name][0]), await readoutAt(pictures[name][1])];
    check(shown[0] === cellText(3, 2) && shown[1] === cellText(10, 4),
          `${name}, the readout names the row and the column: '${shown.join("' and '")}'`);
    const safe = await page.evaluate(() => ({
      injected: String(window.injected),
      markup: document.getElementById("readout").children.length,
      images: document.querySelectorAll("img:not(.leaflet-tile)").length,
    }));
    check(safe.injected === "undefined" && safe.markup === 0 && safe.images === 0,
          `${name}, hostile names are text: no script ran, no element made (${JSON.stringify(safe)})`);
  }

  // Zoomed out on the names as read: a bin of 2 x 2 cells, named by its first and last rows'
  // and columns' names.
  await page.goto("file://" + path.join(namedOuts["as read"], "index.html"));
  await allTilesLoaded();
  await page.evaluate(() => {
    const map = window.heatmapMap;
    map.setView(map.unproject([1.5, 20.5], 0), 0, { animate: false });
  });
  await allTilesLoaded();
  const namedBin = await page.evaluate(() => {   // where the view has settled, within its bounds
    const map = window.heatmapMap;
    const p = map.latLngToContainerPoint(map.unproject([1.5, 20.5], 0));
    const m = document.getElementById("map").getBoundingClientRect();
    return { x: m.left + p.x, y: m.top + p.y };
  });
  await page.mouse.move(namedBin.x, namedBin.y);
  await page.waitForFunction(() => /mean/.test(document.getElementById("readout").textContent), null, { timeout: 10000 });
  const namedReduced = await page.textContent("#readout");
  // As above, the bin under the pointer may be the next one; its names must be its own.
  const spans = /^rows (\d+)-(\d+) .*, columns (\d+)-(\d+) /.exec(namedReduced);
  const [nr0, nr1, nc0, nc1] = spans ? spans.slice(1).map(Number) : [];
  const binText = `rows ${nr0}-${nr1} ("${rowName(nr0)}" to "${rowName(nr1)}"), ` +
    `columns ${nc0}-${nc1} ("${columnName(nc0)}" to "${columnName(nc1)}"): ` +
    `mean ${(namedValue(nr0, nc0) + namedValue(nr1, nc1)) / 2}`;
  check(spans && nr0 % 2 === 0 && nr1 === nr0 + 1 && nc0 % 2 === 0 && nc1 === nc0 + 1 && namedReduced === binText,
        `zoomed out, a bin's names: '${namedReduced}'`);
  check(errors.length === 0, `no console error (${errors.join("; ")})`);
} finally {
  await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
}
console.log(`${checks - failures.length} passed, ${failures.length} failed`);
process.exit(failures.length === 0 ? 0 : 1);
