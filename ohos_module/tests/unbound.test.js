'use strict';
// The module loaded but not yet initialised by the runtime: no environment
// is bound until the rendering layer's binding call.
const test = require('node:test');
const assert = require('node:assert/strict');
const { MODULE_PATH, loadAddon, captureStderr, captureStderrAsync, logLines, nextCall, sleep } = require('./helpers');

// The addon opens the library itself; the runtime never initialises it in
// this process (and nothing else may be loaded by the runtime afterwards).
const addon = loadAddon();
addon.attach(MODULE_PATH, true);

test('before binding: posts do nothing, services report the missing environment', async () => {
  assert.deepEqual(addon.envState(), { bound: false, addonEnv: false });
  addon.postStrayTasks();
  const { result, text } = captureStderr(addon, () => ({
    theme: addon.getSystemTheme(),
    text: addon.clipboardGetText(),
    has: addon.clipboardHasText(),
    touch: addon.convertTouchEvent({ type: 1, timestamp: 5e6, touches: [{ x: 1 }] }),
  }));
  assert.deepEqual(
    { theme: result.theme, text: result.text, has: result.has },
    { theme: 0, text: null, has: false },
  );
  // Without an environment the event cannot be read: type -9999, nothing else.
  const raw = result.touch.raw;
  assert.equal(raw.readInt32LE(4), -9999);
  assert.equal(raw.readBigInt64LE(8), 0n);
  assert.equal(raw.readInt32LE(16), 0);
  assert.deepEqual(logLines(text), [
    'E/Glintport: canvasport_napi_get_system_theme: napi_env is null',
    'E/Glintport: canvasport_napi_clipboard_get_text: napi_env is null',
    'E/Glintport: canvasport_napi_clipboard_has_text: napi_env is null',
  ]);
  await sleep(50);
  assert.equal(addon.strayRuns(), 0);
});

// "W/Glintport: ..." drop report lines, as numbers.
const DROP_LINE = /^W\/Glintport: canvasport: no live JS environment, dropped (\d+) since the last report \(tasks (\d+), delayed tasks (\d+), async works (\d+), vsync frames (\d+)\)$/;

function dropTotals(lines) {
  const totals = { dropped: 0, tasks: 0, delayed: 0, works: 0, frames: 0 };
  for (const line of lines) {
    const match = DROP_LINE.exec(line);
    assert.ok(match, `not a drop report: ${line}`);
    const [dropped, tasks, delayed, works, frames] = match.slice(1).map(Number);
    assert.equal(dropped, tasks + delayed + works + frames, line);
    Object.entries({ dropped, tasks, delayed, works, frames }).forEach(([key, value]) => { totals[key] += value; });
  }
  return totals;
}

test('with no environment every post and vsync request is freed at once and counted, one line a second at most', async () => {
  const requests = 100000;
  addon.requestVsyncMany(1000); // warms up the paths measured below
  // Once a second has passed since the last report, one drop writes all
  // that is counted: the count starts afresh.
  await sleep(1100);
  addon.requestVsyncMany(1);
  const rssBefore = process.memoryUsage.rss();
  const started = Date.now();
  const { text } = await captureStderrAsync(addon, async () => {
    addon.postStrayTasks();
    addon.requestVsyncMany(requests);
    await sleep(1100);
    addon.requestVsyncMany(1); // the first drop after a second writes the rest
  });
  const seconds = (Date.now() - started) / 1000;
  const rssGrowth = process.memoryUsage.rss() - rssBefore;
  // A kept request costs over 100 bytes: 100,000 of them would be >10 MB.
  assert.ok(rssGrowth < 4 * 1024 * 1024, `RSS grew by ${rssGrowth} bytes`);
  const lines = logLines(text);
  assert.ok(lines.length >= 1 && lines.length <= Math.floor(seconds) + 1, lines.join('\n'));
  assert.deepEqual(dropTotals(lines), { dropped: requests + 5, tasks: 2, delayed: 1, works: 1, frames: requests + 1 });
  await sleep(40);
  assert.equal(addon.vsyncManyRuns(), 0);
  assert.equal(addon.strayRuns(), 0);
});

test('after binding the environment is the one given, and posts run', async () => {
  addon.bindAddonEnv();
  assert.deepEqual(addon.envState(), { bound: true, addonEnv: true });
  const report = await nextCall((done) => addon.postTask(0, done, true));
  assert.equal(report.onJsThread, true);
  assert.equal(addon.strayRuns(), 0);
});
