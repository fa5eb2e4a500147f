// SPDX-License-Identifier: BSD-2-Clause
// The tuner's page in a real browser: Debian's headless Chromium driven by
// playwright-core. It opens the page `zidizaz tune` prints, moves the
// threshold slider and checks that the picture and the command line follow,
// that the command line, run, writes the frame the page showed, and that the
// views and the zoom work; and that a film of pixels that are not square
// (a 4:3 DVD) is drawn at its display aspect, its pixels exact, with the
// command's warning on its fields. A screenshot is kept as a test artefact.
// Without playwright-core (scripts/install-browser-deps.sh installs it) the
// tests are skipped, saying so.
//
//   ZIDIZAZ=build/native/cli/zidizaz ZIDIZAZ_ARTEFACTS=build/native/artefacts node --test tests/browser
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync, execFileSync } from "node:child_process";
import { mkdtempSync, mkdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

// Loaded here rather than imported, so that where it is missing the tests
// are skipped with the reason rather than the file failing to load.
const missing = "tune_page_in_a_browser: not run, playwright-core is missing (scripts/install-browser-deps.sh installs it)";
const chromium = await import("playwright-core").then(
  (module) => module.chromium,
  () => null,
);
if (!chromium) console.log(missing);
const needsBrowser = chromium ? {} : { skip: missing };

const zidizaz = resolve(process.env.ZIDIZAZ ?? "build/native/cli/zidizaz");
const samples = resolve(process.env.ZIDIZAZ_SAMPLES ?? "samples");
const artefacts = resolve(process.env.ZIDIZAZ_ARTEFACTS ?? "build/native/artefacts");
const work = mkdtempSync(join(tmpdir(), "zidizaz-tune-"));
const servers = [];
let browser;

function chromiumPath() {
  for (const name of ["chromium", "chromium-browser"]) {
    const found = spawnSync("sh", ["-c", 'command -v "$0"', name], { encoding: "utf8" });
    if (found.status === 0) return found.stdout.trim();
  }
  throw new Error("no chromium on PATH: scripts/install-browser-deps.sh installs Debian's");
}

// Starts `zidizaz tune CLIP --no-open` in the work folder and resolves to the address it prints.
function startTune(clip) {
  const server = spawn(zidizaz, ["tune", clip, "--no-open", "--threads", "4"], { cwd: work });
  servers.push(server);
  return new Promise((resolvePromise, reject) => {
    let printed = "";
    let errors = "";
    server.stdout.on("data", (chunk) => {
      printed += chunk;
      const address = printed.match(/http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32}\//);
      if (address) resolvePromise(address[0]);
    });
    server.stderr.on("data", (chunk) => (errors += chunk));
    server.on("exit", (status) => reject(new Error(`zidizaz tune ended (${status}): ${errors}`)));
  });
}

before(async () => {
  if (!chromium) return;
  mkdirSync(artefacts, { recursive: true });
  execFileSync("ffmpeg", ["-v", "error", "-y", "-i", join(samples, "astronaut-blocky.m2v"), "-f", "yuv4mpegpipe", "clip.y4m"], {
    cwd: work,
  });
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--force-color-profile=srgb"];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  browser = await chromium.launch({ executablePath: chromiumPath(), args });
});

after(async () => {
  await browser?.close();
  for (const server of servers) server.kill("SIGTERM");
  rmSync(work, { recursive: true, force: true });
});

// The picture as the page drew it at 1x: the clip's pixels, RGBA.
async function shownPixels(page, width, height) {
  return Buffer.from(
    await page.evaluate(
      ({ width, height }) => {
        const canvas = document.getElementById("canvas");
        const x = Number(canvas.dataset.imageX);
        const y = Number(canvas.dataset.imageY);
        return Array.from(canvas.getContext("2d").getImageData(x, y, width, height).data);
      },
      { width, height },
    ),
  );
}

// Waits until the page has drawn the answer to what it now asks for.
async function settled(page, expected) {
  await page.waitForFunction(
    (parts) => {
      const shown = document.getElementById("picture").dataset.shown ?? "";
      return parts.every((part) => shown.split("&").includes(part));
    },
    expected,
    { timeout: 10000 },
  );
}

test("the page follows the threshold, and its command line writes the frame it showed", { timeout: 60000, ...needsBrowser }, async () => {
  const address = await startTune("clip.y4m");
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  const problems = [];
  page.on("pageerror", (error) => problems.push(error.message));
  page.on("console", (message) => message.type() === "error" && problems.push(message.text()));
  await page.goto(address);
  await settled(page, ["frame=0", "threshold=50", "view=filtered"]);
  assert.match(await page.textContent("#clip"), /448×336, 25 frames/);
  // Square pixels, progressive frames: drawn as they are, nothing to say.
  assert.equal(await page.isVisible("#aspect"), false);
  assert.equal(await page.isVisible("#interlacing"), false);
  assert.equal(await page.getAttribute("#canvas", "data-image-width"), "448");
  assert.match(await page.textContent("#threshold-codes"), /≈ 2\.7 codes/);
  const width = 448;
  const height = 336;

  // Frame 5 by its number box, then the threshold by its slider.
  await page.fill("#frame", "5");
  await page.press("#frame", "Enter");
  await settled(page, ["frame=5", "threshold=50"]);
  const before = await shownPixels(page, width, height);
  const commandBefore = await page.textContent("#command");
  assert.equal(commandBefore, "zidizaz --strength 50 --threshold 50 --mode 0 clip.y4m -o clip-filtered.y4m");

  const slider = await page.$("#threshold-slider");
  await slider.focus();
  for (let i = 0; i < 30; ++i) await page.keyboard.press("ArrowRight");
  await settled(page, ["frame=5", "threshold=80"]);
  const after = await shownPixels(page, width, height);
  assert.notDeepEqual(after, before, "the picture should change with the threshold");
  const command = await page.textContent("#command");
  assert.equal(command, "zidizaz --strength 50 --threshold 80 --mode 0 clip.y4m -o clip-filtered.y4m");
  assert.equal(await page.inputValue("#threshold"), "80");
  assert.match(await page.textContent("#threshold-codes"), /≈ 4\.3 codes/);
  assert.match(await page.textContent("#editor"), /閾値 80/);

  // Run the command as shown, then show its frame 5 through a second tuner
  // (so converted for showing exactly as the page's picture was).
  execFileSync("bash", ["-c", command.replace(/^zidizaz /, '"$ZIDIZAZ" -q ')], {
    cwd: work,
    env: { ...process.env, ZIDIZAZ: zidizaz },
  });
  const written = await startTune("clip-filtered.y4m");
  const response = await fetch(written + "api/view?view=source&frame=5");
  assert.equal(response.status, 200);
  assert.deepEqual(Buffer.from(await response.arrayBuffer()), after, "the command's frame 5 should be the one the page showed");

  // The views and the zoom.
  for (const view of ["source", "difference", "mask", "high-band", "wipe"]) {
    await page.check(`input[name=view][value="${view}"]`);
    await settled(page, ["frame=5", "threshold=80", "view=" + (view === "wipe" ? "wipe" : view)]);
  }
  await page.check('input[name=view][value="mask"]');
  await settled(page, ["view=mask"]);
  await page.check('input[name=zoom][value="4"]');
  assert.equal(await page.getAttribute("#canvas", "data-zoom"), "4");
  // At 4x every pixel of the frame is a 4x4 square on the canvas.
  const square = await page.evaluate(() => {
    const canvas = document.getElementById("canvas");
    const x = Number(canvas.dataset.imageX);
    const y = Number(canvas.dataset.imageY);
    const left = 4 * Math.ceil(-x / 4) + x + 4 * 10;
    const top = 4 * Math.ceil(-y / 4) + y + 4 * 10;
    const data = canvas.getContext("2d").getImageData(left, top, 4, 4).data;
    return Array.from({ length: 16 }, (_, i) => data.slice(4 * i, 4 * i + 4).join(",")).every((p, _, all) => p === all[0]);
  });
  assert.ok(square, "a zoomed pixel should be a square of one colour");
  // Dragging pans the picture.
  const box = await page.locator("#stage").boundingBox();
  const xBefore = Number(await page.getAttribute("#canvas", "data-image-x"));
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  const dx = xBefore + 120 <= 0 ? 120 : -120;
  await page.mouse.move(box.x + box.width / 2 + dx, box.y + box.height / 2, { steps: 4 });
  await page.mouse.up();
  assert.equal(Number(await page.getAttribute("#canvas", "data-image-x")), xBefore + dx);

  // Settings for heavy blocking typed into the number boxes, shown as a wipe
  // over the face at 4x: the screenshot kept is also the README's picture
  // (scripts/make-tune-picture.sh).
  for (const [box, value] of [["#frame", "10"], ["#strength", "120"], ["#threshold", "100"]]) {
    await page.fill(box, value);
    await page.press(box, "Enter");
  }
  await page.check('input[name=view][value="wipe"]');
  await settled(page, ["frame=10", "strength=120", "threshold=100", "view=wipe"]);
  assert.equal(await page.textContent("#command"), "zidizaz --strength 120 --threshold 100 --mode 0 clip.y4m -o clip-filtered.y4m");
  await page.setViewportSize({ width: 1400, height: 1180 });
  await page.waitForFunction(() => document.getElementById("canvas").width === document.getElementById("stage").clientWidth);
  const face = { x: 200, y: 56 };
  const stage = await page.locator("#stage").boundingBox();
  const at = await page.evaluate(() => {
    const canvas = document.getElementById("canvas");
    return { x: Number(canvas.dataset.imageX), y: Number(canvas.dataset.imageY), width: canvas.width, height: canvas.height };
  });
  await page.mouse.move(stage.x + 10, stage.y + 10);
  await page.mouse.down();
  await page.mouse.move(stage.x + 10 + at.width / 2 - (at.x + 4 * face.x), stage.y + 10 + at.height / 2 - (at.y + 4 * face.y),
    { steps: 4 });
  await page.mouse.up();
  await page.screenshot({ path: join(artefacts, "tune-page.png") });
  assert.deepEqual(problems, []);
  await page.close();
});

test("a 4:3 DVD is drawn at 4:3, its pixels exact, and its interlacing is said", { timeout: 60000, ...needsBrowser }, async () => {
  // 720x576 pixels of 16:15, top field first.
  execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25", "-t", "0.2",
    "-vf", "setfield=tff,setsar=16/15", "-flags", "+ildct+ilme", "-top", "1", "-c:v", "mpeg2video", "-q:v", "12",
    "dvd.mpg"], { cwd: work });
  const address = await startTune("dvd.mpg");
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  const problems = [];
  page.on("pageerror", (error) => problems.push(error.message));
  await page.goto(address);
  await settled(page, ["frame=0", "view=filtered"]);
  assert.ok(await page.isVisible("#aspect"));
  assert.ok(await page.isVisible("#interlacing"));
  assert.match(await page.textContent("#aspect"), /^Shown at 4:3: the film's pixels are 16:15/);
  assert.equal(await page.textContent("#interlacing"),
    "Warning: the video is interlaced (top field first); its frames are filtered as whole frames, both fields together.");

  // 720 pixels drawn 768 wide: each column on the canvas is one of the
  // film's, in order, none left out, and the rows are the film's rows.
  const width = Number(await page.getAttribute("#canvas", "data-image-width"));
  const height = Number(await page.getAttribute("#canvas", "data-image-height"));
  assert.deepEqual([width, height], [768, 576]);
  const shown = await page.getAttribute("#picture", "data-shown");
  const sent = Buffer.from(await (await fetch(address + "api/view?" + shown)).arrayBuffer());
  const drawn = await shownPixels(page, width, height);
  const pixel = (data, rowBytes, x, y) => data.subarray(y * rowBytes + 4 * x, y * rowBytes + 4 * x + 4).join(",");
  const columns = [];
  for (let x = 0; x < width; ++x) {
    // The film's column the canvas shows here: the one whose every row it has.
    let column = Math.floor(((x + 0.5) * 720) / width);
    const same = (c) => [0, 100, 287, 575].every((y) => pixel(drawn, 4 * width, x, y) === pixel(sent, 4 * 720, c, y));
    if (!same(column)) column = [column - 1, column + 1].find((c) => c >= 0 && c < 720 && same(c)) ?? -1;
    columns.push(column);
  }
  assert.ok(columns.every((c) => c >= 0), "every column drawn should be one of the film's");
  assert.ok(columns.every((c, x) => x === 0 || c === columns[x - 1] || c === columns[x - 1] + 1),
    "the film's columns should be drawn in order, none left out");
  assert.deepEqual([columns[0], columns.at(-1)], [0, 719]);
  assert.deepEqual(problems, []);
  await page.close();
});
