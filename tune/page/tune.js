// SPDX-License-Identifier: BSD-2-Clause
// The tuner's page. Every change of a control asks the server for the frame
// filtered with the new settings (raw RGBA, drawn on a canvas with each
// pixel in the film's shape: 16:15, width to height, for a 4:3 PAL DVD) and
// for its figures and command line. While one answer is on its
// way, further changes only note the latest state, which is asked for next:
// dragging a slider never piles up requests.
"use strict";

const $ = (id) => document.getElementById(id);

const VIEW_HINTS = {
  filtered: "The frame as the command writes it with these settings.",
  source: "The frame as it comes in.",
  wipe: "Source on the left of the line, filtered on the right; move the line with the slider below.",
  difference: "Filtered minus source, ×10 around grey: where and how much the filter changed the frame.",
  mask: "Amber: the pixels the threshold lets the smoother change (most of a frame at the defaults: amber is not yet changed, see the difference); grey: pixels left as they are.",
  "high-band": "The frame minus its block-free low-band picture, ×10 around grey: what the threshold is compared with.",
};

const state = {
  clip: null,
  frame: 0,
  controls: { strength: 50, threshold: 50, mode: 0, highBand: false },
  view: "filtered",
  zoom: 1,
  // How much wider than tall a pixel of the film is shown (its sample
  // aspect ratio); the pixels sent stay the film's, only the drawing is
  // stretched.
  stretch: 1,
  wipe: 0.5,
  // Where the frame's top-left corner lies on the canvas, in canvas pixels.
  offsetX: 0,
  offsetY: 0,
  placed: false,
};

// Decoded images by request, the most recent last; a few are kept so that
// switching views or going back to a setting shows at once.
const images = new Map();
const KEPT_IMAGES = 12;

function query(extra) {
  const c = state.controls;
  const parts = [
    "frame=" + state.frame,
    "strength=" + c.strength,
    "threshold=" + c.threshold,
    "mode=" + c.mode,
    "high-band=" + (c.highBand ? 1 : 0),
  ];
  if (extra) parts.push(extra);
  return parts.join("&");
}

async function fetchChecked(url) {
  let response;
  try {
    response = await fetch(url, { cache: "no-store" });
  } catch (error) {
    throw new Error("the server does not answer; is zidizaz tune still running?");
  }
  if (!response.ok) throw new Error((await response.text()).trim() || "the server refused: " + response.status);
  return response;
}

// The source and the high band do not depend on the settings, so the wipe
// and a flip to the source ask for them once a frame.
function viewQuery(view) {
  return view === "source" || view === "high-band" ? "frame=" + state.frame + "&view=" + view : query("view=" + view);
}

async function image(view) {
  const key = viewQuery(view);
  if (images.has(key)) {
    const bitmap = images.get(key);
    images.delete(key);
    images.set(key, bitmap);
    return bitmap;
  }
  const response = await fetchChecked("api/view?" + key);
  const pixels = new Uint8ClampedArray(await response.arrayBuffer());
  const { width, height } = state.clip;
  if (pixels.length !== width * height * 4) throw new Error("the server sent a picture of the wrong size");
  const bitmap = await createImageBitmap(new ImageData(pixels, width, height));
  images.set(key, bitmap);
  while (images.size > KEPT_IMAGES) {
    const [oldest, old] = images.entries().next().value;
    old.close();
    images.delete(oldest);
  }
  return bitmap;
}

// --- drawing ---------------------------------------------------------------

const canvas = $("canvas");
const context = canvas.getContext("2d");
let shown = { source: null, main: null };

function fitCanvas() {
  const stage = $("stage");
  const width = Math.max(1, stage.clientWidth);
  const height = Math.max(1, stage.clientHeight);
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
  }
}

// The frame's size on the canvas, in canvas pixels.
function shownSize() {
  return { w: Math.round(state.clip.width * state.zoom * state.stretch), h: state.clip.height * state.zoom };
}

// Keeps the frame within reach: it may not leave the canvas entirely, and a
// frame smaller than the canvas stays centred.
function clampOffsets() {
  const { w, h } = shownSize();
  const clamp = (offset, size, room) => (size <= room ? Math.floor((room - size) / 2) : Math.min(0, Math.max(room - size, offset)));
  state.offsetX = clamp(state.offsetX, w, canvas.width);
  state.offsetY = clamp(state.offsetY, h, canvas.height);
}

function draw() {
  if (!state.clip || !shown.main) return;
  fitCanvas();
  clampOffsets();
  context.setTransform(1, 0, 0, 1, 0, 0);
  context.fillStyle = "#0d0d0f";
  context.fillRect(0, 0, canvas.width, canvas.height);
  context.imageSmoothingEnabled = false;
  const { w, h } = shownSize();
  if (state.view === "wipe" && shown.source) {
    const split = Math.round(canvas.width * state.wipe);
    context.drawImage(shown.source, state.offsetX, state.offsetY, w, h);
    context.save();
    context.beginPath();
    context.rect(split, 0, canvas.width - split, canvas.height);
    context.clip();
    context.drawImage(shown.main, state.offsetX, state.offsetY, w, h);
    context.restore();
    context.fillStyle = "#f0b030";
    context.fillRect(split - 1, 0, 2, canvas.height);
  } else {
    context.drawImage(shown.main, state.offsetX, state.offsetY, w, h);
  }
  canvas.dataset.imageX = state.offsetX;
  canvas.dataset.imageY = state.offsetY;
  canvas.dataset.imageWidth = w;
  canvas.dataset.imageHeight = h;
  canvas.dataset.zoom = state.zoom;
}

// --- asking the server -----------------------------------------------------

let busy = false;
let again = false;

function refresh() {
  if (busy) {
    again = true;
    return;
  }
  busy = true;
  again = false;
  const asked = query("view=" + state.view);
  Promise.all([render(), figures()])
    .then(() => {
      $("status").textContent = "";
      $("picture").dataset.shown = asked;
    })
    .catch((error) => {
      $("status").textContent = error.message;
    })
    .finally(() => {
      busy = false;
      if (again) refresh();
    });
}

async function render() {
  const wipe = state.view === "wipe";
  const [main, source] = await Promise.all([image(wipe ? "filtered" : state.view), wipe ? image("source") : null]);
  shown = { main, source };
  draw();
}

function codes(value) {
  return "≈ " + (value / state.clip.unitsPerCode).toFixed(1) + " codes of 8-bit luma.";
}

function percent(share) {
  return (100 * share).toFixed(1) + " %";
}

function ratio(value) {
  return value === null ? "–" : value.toFixed(2);
}

// "1:02.040", or "1:02:03.040" from an hour on: where the frame is shown in the film.
function filmTime(seconds) {
  const millis = Math.round(Math.max(seconds, 0) * 1000);
  const whole = Math.floor(millis / 1000);
  const pad = (n, width) => String(n).padStart(width, "0");
  const rest = pad(whole % 60, 2) + "." + pad(millis % 1000, 3);
  if (whole >= 3600) return Math.floor(whole / 3600) + ":" + pad(Math.floor(whole / 60) % 60, 2) + ":" + rest;
  return Math.floor(whole / 60) + ":" + rest;
}

async function figures() {
  const response = await fetchChecked("api/figures?" + query());
  const figures = await response.json();
  $("smoothed").textContent = percent(figures.smoothedShare);
  $("frame-time").textContent = figures.seconds === null ? "" : "at " + filmTime(figures.seconds) + " in the film";
  $("blockiness-source").textContent = ratio(figures.blockiness.source);
  $("blockiness-filtered").textContent = ratio(figures.blockiness.filtered);
  $("command").textContent = figures.command;
  $("editor").textContent = figures.editor;
}

// --- controls --------------------------------------------------------------

function showValues() {
  const c = state.controls;
  for (const name of ["strength", "threshold"]) {
    $(name).value = c[name];
    $(name + "-slider").value = c[name];
    $(name + "-codes").textContent = codes(c[name]);
  }
  $("mode").value = String(c.mode);
  $("high-band").checked = c.highBand;
  $("frame").value = state.frame;
  $("frame-slider").value = state.frame;
}

// A whole number within [min, max], or null.
function wholeNumber(text, min, max) {
  if (!/^-?\d+$/.test(text.trim())) return null;
  const value = Number(text);
  return value >= min && value <= max ? value : null;
}

function bindNumber(name, read, write) {
  const box = $(name);
  const slider = $(name + "-slider");
  const accept = (text, source) => {
    const value = wholeNumber(text, Number(box.min), Number(box.max));
    if (value === null) {
      if (source === box) $("status").textContent = name + ": " + text + " is not a whole number from " + box.min + " to " + box.max;
      return;
    }
    if (value === read()) return;
    write(value);
    showValues();
    refresh();
  };
  slider.addEventListener("input", () => accept(slider.value, slider));
  box.addEventListener("change", () => accept(box.value, box));
  box.addEventListener("keydown", (event) => {
    if (event.key === "Enter") accept(box.value, box);
  });
}

function setRange(name, range) {
  for (const element of [$(name), $(name + "-slider")]) {
    element.min = range.min;
    element.max = range.max;
    element.step = 1;
  }
  $(name + "-range").textContent = "(" + range.min + " to " + range.max + ", default " + range.default + ")";
}

function setView(view) {
  state.view = view;
  for (const radio of document.querySelectorAll("input[name=view]")) radio.checked = radio.value === view;
  $("wipe-bar").hidden = view !== "wipe";
  $("view-hint").textContent = VIEW_HINTS[view];
  refresh();
}

// Zooms about the middle of the canvas, so that what is looked at stays put.
function setZoom(zoom) {
  const middleX = (canvas.width / 2 - state.offsetX) / (state.zoom * state.stretch);
  const middleY = (canvas.height / 2 - state.offsetY) / state.zoom;
  state.zoom = zoom;
  state.offsetX = Math.round(canvas.width / 2 - middleX * zoom * state.stretch);
  state.offsetY = Math.round(canvas.height / 2 - middleY * zoom);
  for (const radio of document.querySelectorAll("input[name=zoom]")) radio.checked = Number(radio.value) === zoom;
  draw();
}

function setFrame(frame) {
  if (frame < 0 || frame >= state.clip.frames || frame === state.frame) return;
  state.frame = frame;
  showValues();
  refresh();
}

function bindControls() {
  const clip = state.clip;
  setRange("strength", clip.controls.strength);
  setRange("threshold", clip.controls.threshold);
  for (const element of [$("frame"), $("frame-slider")]) {
    element.min = 0;
    element.max = clip.frames - 1;
  }
  $("frame-range").textContent = "(0 to " + (clip.frames - 1) + ")";

  bindNumber("strength", () => state.controls.strength, (v) => (state.controls.strength = v));
  bindNumber("threshold", () => state.controls.threshold, (v) => (state.controls.threshold = v));
  bindNumber("frame", () => state.frame, (v) => (state.frame = v));
  $("mode").addEventListener("change", () => {
    state.controls.mode = Number($("mode").value);
    refresh();
  });
  $("high-band").addEventListener("change", () => {
    state.controls.highBand = $("high-band").checked;
    refresh();
  });
  $("defaults").addEventListener("click", () => {
    const c = clip.controls;
    state.controls = { strength: c.strength.default, threshold: c.threshold.default, mode: c.mode.default, highBand: false };
    showValues();
    refresh();
  });
  for (const radio of document.querySelectorAll("input[name=view]")) {
    radio.addEventListener("change", () => setView(radio.value));
  }
  for (const radio of document.querySelectorAll("input[name=zoom]")) {
    radio.addEventListener("change", () => setZoom(Number(radio.value)));
  }
  $("wipe").addEventListener("input", () => {
    state.wipe = Number($("wipe").value) / 100;
    draw();
  });
  $("copy").addEventListener("click", copyCommand);

  document.addEventListener("keydown", (event) => {
    if (event.target instanceof HTMLInputElement && event.target.type !== "radio" && event.target.type !== "checkbox") return;
    if (event.target instanceof HTMLSelectElement) return;
    if (event.key === "t" || event.key === "T") setView(state.view === "source" ? "filtered" : "source");
    else if (["1", "2", "4", "8"].includes(event.key)) setZoom(Number(event.key));
    else if (event.key === "ArrowLeft") setFrame(state.frame - 1);
    else if (event.key === "ArrowRight") setFrame(state.frame + 1);
    else return;
    event.preventDefault();
  });

  const stage = $("stage");
  let drag = null;
  stage.addEventListener("pointerdown", (event) => {
    drag = { x: event.clientX, y: event.clientY, offsetX: state.offsetX, offsetY: state.offsetY };
    stage.setPointerCapture(event.pointerId);
    stage.classList.add("dragging");
  });
  stage.addEventListener("pointermove", (event) => {
    if (!drag) return;
    state.offsetX = drag.offsetX + Math.round(event.clientX - drag.x);
    state.offsetY = drag.offsetY + Math.round(event.clientY - drag.y);
    draw();
  });
  const release = () => {
    drag = null;
    stage.classList.remove("dragging");
  };
  stage.addEventListener("pointerup", release);
  stage.addEventListener("pointercancel", release);
  new ResizeObserver(draw).observe(stage);
}

async function copyCommand() {
  const text = $("command").textContent;
  try {
    await navigator.clipboard.writeText(text);
  } catch (error) {
    // Without clipboard access, select the text so that the user can copy it.
    const range = document.createRange();
    range.selectNodeContents($("command"));
    const selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
    $("copied").textContent = "Selected: copy it with Ctrl-C.";
    return;
  }
  $("copied").textContent = "Copied. Run it where you started zidizaz tune.";
}

// "4:3", or for a shape of no small ratio "1.30:1".
function aspectText([width, height]) {
  return width <= 64 && height <= 64 ? width + ":" + height : (width / height).toFixed(2) + ":1";
}

async function start() {
  try {
    state.clip = await (await fetchChecked("api/clip")).json();
  } catch (error) {
    $("status").textContent = error.message;
    return;
  }
  const clip = state.clip;
  $("clip").textContent =
    clip.path + ": " + clip.width + "×" + clip.height + ", " + clip.frames + (clip.frames === 1 ? " frame" : " frames") +
    ", C" + clip.colourSpace + ", " + clip.bitDepth + "-bit " + clip.range + " range";
  const [pixelWidth, pixelHeight] = clip.sampleAspect;
  state.stretch = pixelWidth / pixelHeight;
  if (pixelWidth !== pixelHeight) {
    $("aspect").textContent =
      "Shown at " + aspectText(clip.displayAspect) + ": the film's pixels are " + pixelWidth + ":" + pixelHeight +
      " (width to height) and drawn so; the filter, the figures and the command line take them as they are.";
    $("aspect").hidden = false;
  }
  if (clip.interlacing !== null) {
    $("interlacing").textContent = "Warning: " + clip.interlacing + ".";
    $("interlacing").hidden = false;
  }
  state.frame = clip.start.frame;
  state.controls = { ...clip.start.controls };
  bindControls();
  showValues();
  setView("filtered");
}

start();
