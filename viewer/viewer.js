// The page of a tile pyramid: Leaflet shows the PNG tiles, and the readout shows what lies
// under the pointer, from the values files. Everything loads by <img> and <script> elements,
// which browsers allow from file://, where fetch() and reading a canvas back are refused.
(function () {
  "use strict";
  var config = window.HEATMAP_TILES;
  var top = config.levels - 1;   // the level of one cell per pixel
  var size = config.tileSize;

  // A level's picture: each pixel stands for side x side cells of the matrix as it is shown
  // (transposed and turned over where the options said so); the last ones for fewer.
  function levelOf(z) {
    var side = Math.pow(2, top - z);
    return {
      side: side,
      width: Math.ceil(config.pictureColumns / side),
      height: Math.ceil(config.pictureRows / side),
    };
  }

  var map = L.map("map", {
    crs: L.CRS.Simple,
    minZoom: 0,
    maxZoom: top + config.extraZoom,
    zoomSnap: 1,
    fadeAnimation: false,   // tiles at their own colours at once: a fade blends them with the page
    attributionControl: false,
  });
  var whole = levelOf(top);
  var bounds = L.latLngBounds(map.unproject([0, whole.height], top), map.unproject([whole.width, 0], top));
  L.tileLayer("tiles/{z}/{x}/{y}.png", {
    tileSize: size,
    minZoom: 0,
    maxNativeZoom: top,
    maxZoom: top + config.extraZoom,
    bounds: bounds,
    noWrap: true,
    keepBuffer: 1,
  }).addTo(map);
  map.fitBounds(bounds);
  map.setMaxBounds(bounds.pad(0.5));

  // The values of a tile, float32 little-endian in base64, NaN where a cell is missing. A
  // values file calls heatmapValues(z, x, y, width, height, data) when its script has run.
  var values = {};
  var waiting = {};
  window.heatmapValues = function (z, x, y, width, height, data) {
    var bytes = atob(data);
    var buffer = new ArrayBuffer(bytes.length);
    var view = new Uint8Array(buffer);
    for (var i = 0; i < bytes.length; ++i) view[i] = bytes.charCodeAt(i);
    var key = z + "/" + x + "/" + y;
    values[key] = { width: width, height: height, cells: new DataView(buffer) };
    var done = waiting[key];
    delete waiting[key];
    if (done) done.forEach(function (f) { f(); });
  };
  function withValues(z, x, y, then) {
    var key = z + "/" + x + "/" + y;
    if (values[key]) return then(values[key]);
    if (waiting[key]) return waiting[key].push(function () { then(values[key]); });
    waiting[key] = [function () { then(values[key]); }];
    var script = document.createElement("script");
    script.src = "values/" + key + ".js";
    document.head.appendChild(script);
  }

  // The names of the matrix's rows and columns, where it has any: labels.js, loaded by a
  // script element as the values are, calls heatmapLabels(rows, columns), an array of the
  // names of the rows (columns) as read, or null for an axis without names. The readout waits
  // for them, so that a named matrix never shows its indices alone.
  var labels = config.labels ? null : { rows: null, columns: null };
  var waitingForLabels = [];
  window.heatmapLabels = function (rows, columns) {
    labels = { rows: rows, columns: columns };
    waitingForLabels.forEach(function (f) { f(); });
    waitingForLabels = [];
  };
  function withLabels(then) {
    if (labels) return then();
    waitingForLabels.push(then);
  }
  if (config.labels) {
    var labelsScript = document.createElement("script");
    labelsScript.src = config.labels;
    labelsScript.onerror = function () { window.heatmapLabels(null, null); };   // a lost file: indices alone
    document.head.appendChild(labelsScript);
  }

  // The matrix's rows (or columns) behind a span of the picture's rows (or columns), first
  // and last, as the options laid them out.
  function matrixSpan(first, last, count, reversed) {
    return reversed ? [count - 1 - last, count - 1 - first] : [first, last];
  }
  // A row (column) is named by its index, and by its name in quotes where it has one: names
  // may repeat, or be empty. The name is text, never markup: the readout takes textContent.
  function indexOf(index) { return String(index + config.firstIndex); }
  function quoted(names, index) { return "\"" + names[index] + "\""; }
  function spanText(word, names, span) {
    var named = names && span[1] < names.length;
    if (span[0] === span[1]) return word + " " + indexOf(span[0]) + (named ? " " + quoted(names, span[0]) : "");
    return word + "s " + indexOf(span[0]) + "-" + indexOf(span[1]) +
      (named ? " (" + quoted(names, span[0]) + " to " + quoted(names, span[1]) + ")" : "");
  }
  function valueText(v) {
    if (isNaN(v)) return "missing";
    return String(Number(v.toPrecision(7)));
  }

  var readout = document.getElementById("readout");
  function show(z, px, py) {
    var level = levelOf(z);
    if (px < 0 || py < 0 || px >= level.width || py >= level.height) {
      readout.textContent = "";
      return;
    }
    var rowsShown = [py * level.side, Math.min((py + 1) * level.side, config.pictureRows) - 1];
    var columnsShown = [px * level.side, Math.min((px + 1) * level.side, config.pictureColumns) - 1];
    var rows = matrixSpan(rowsShown[0], rowsShown[1], config.pictureRows, config.rowZeroAtBottom);
    var columns = columnsShown;
    if (config.transposed) { var t = rows; rows = columns; columns = t; }
    withLabels(function () {
      withValues(z, Math.floor(px / size), Math.floor(py / size), function (tile) {
        var at = ((py % size) * tile.width + (px % size)) * 4;
        var v = tile.cells.getFloat32(at, true);
        var what = level.side === 1 ? valueText(v) : config.reduction + " " + valueText(v);
        var where = spanText("row", labels.rows, rows) + ", " + spanText("column", labels.columns, columns);
        readout.textContent = where + ": " + what;
        updateBar(z);
      });
    });
  }
  map.on("mousemove", function (e) {
    var z = Math.min(map.getZoom(), top);
    var p = map.project(e.latlng, z);
    show(z, Math.floor(p.x), Math.floor(p.y));
  });
  map.on("mouseout", function () { readout.textContent = ""; });

  // The colour bar: the palette from the top (the high end) down, and the scale's ends. With
  // sums, each level has a scale of its own.
  var palette = config.palette;
  var bar = document.getElementById("bar");
  (function paintBar() {
    var context = bar.getContext("2d");
    var entries = palette.length / 6;
    for (var y = 0; y < bar.height; ++y) {
      var entry = Math.min(entries - 1, Math.floor((bar.height - 1 - y) * entries / bar.height));
      context.fillStyle = "#" + palette.substr(entry * 6, 6);
      context.fillRect(0, y, bar.width, 1);
    }
  })();
  function updateBar(z) {
    var ends = config.scales[Math.min(z, config.scales.length - 1)];
    document.getElementById("bar-high").textContent = valueText(ends[1]);
    document.getElementById("bar-low").textContent = valueText(ends[0]);
  }
  updateBar(top);
  map.on("zoomend", function () { updateBar(Math.min(map.getZoom(), top)); });
  window.heatmapMap = map;   // for tests and for users' own scripts
})();
