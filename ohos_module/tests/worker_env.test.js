'use strict';
// Worker threads that load the module and end again: the main thread's
// environment serves again once the worker's is torn down, whichever way the
// worker ends, and no posted callback is lost, doubled or run off a JS thread.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const { setup, captureStderrAsync, logLines, nextCall, sleep } = require('./helpers');

const { addon } = setup();
const FIXTURE = path.join(__dirname, 'fixtures', 'worker_env.js');
const ENDINGS = ['return', 'terminate', 'exit'];

// Starts a worker and waits until its environment is bound.
async function startWorker(ending) {
  const worker = new Worker(FIXTURE, { workerData: { ending }, env: process.env });
  const exited = new Promise((resolve, reject) => {
    worker.on('error', reject);
    worker.on('exit', resolve);
  });
  const { envId } = await new Promise((resolve) => worker.once('message', resolve));
  return { worker, ending, exited, envId };
}

async function endWorker({ worker, ending, exited }) {
  if (ending === 'terminate') {
    await worker.terminate();
  } else {
    worker.postMessage('end');
  }
  await exited;
}

// Waits until every posted task of the flood has run (or 10 s have passed).
async function floodSettled() {
  for (let waited = 0; waited < 10000; waited += 10) {
    const report = addon.floodReport();
    if (report.ran === report.posted) return report;
    await sleep(10);
  }
  return addon.floodReport();
}

for (const ending of ENDINGS) {
  test(`a worker that binds and ends by ${ending}: the main thread serves posts, frames and its provider again`, async () => {
    addon.setProvider({ __global_getSystemTheme: () => 2 });
    const worker = await startWorker(ending);
    assert.equal(addon.servingEnv(), 'other', 'the last bound environment serves');
    await endWorker(worker);
    assert.equal(addon.servingEnv(), 'module');
    assert.equal(addon.getSystemTheme(), 2, 'the main environment keeps its provider');

    addon.floodPostThenStop(1000, 0);
    const report = await floodSettled();
    assert.deepEqual(report, {
      posted: 1000, ran: 1000, ranOnMain: 1000, ranOnOtherJs: 0, ranOffJs: 0, duplicates: 0, inOrderOnMain: true,
    });
    const task = await nextCall((done) => addon.postTask(0, done, false));
    assert.equal(task.onJsThread, true);
    const delayed = await nextCall((done) => addon.postTask(5, done, true));
    assert.equal(delayed.onJsThread, true);
    const work = await nextCall((done) => addon.postWork(done, true));
    assert.equal(work.onJsThread, true);
    const frame = await nextCall((done) => addon.requestVsync(done));
    assert.equal(frame.onJsThread, true);
  });

  test(`delayed tasks and async works pending in a worker that ends by ${ending} run once each, in order`, async () => {
    // Posted just before the end (the worker may not get to them) and well
    // before it (timers set, works queued).
    const cases = [
      { kind: 'delayed task', delay: 150, gapMs: 0 },
      { kind: 'delayed task', delay: 150, gapMs: 40 },
      { kind: 'async work', delay: -1, gapMs: 0 },
    ];
    for (const { kind, delay, gapMs } of cases) {
      const worker = await startWorker(ending);
      addon.floodPostThenStop(20, delay);
      await sleep(gapMs);
      await endWorker(worker);
      const report = await floodSettled();
      assert.equal(report.ran, 20, `${kind}, gap ${gapMs} ms: ${JSON.stringify(report)}`);
      assert.equal(report.ranOnMain + report.ranOnOtherJs, 20);
      if (kind === 'delayed task' && ending !== 'return') {
        // Its timers could not fire before it ended (a returning worker's
        // loop waits for them).
        assert.equal(report.ranOnMain, 20);
      }
      assert.deepEqual([report.duplicates, report.ranOffJs, report.inOrderOnMain], [0, 0, true]);
    }
  });

  test(`native threads flooding while a worker binds and ends by ${ending}: each post runs once, in order`, async () => {
    const { text } = await captureStderrAsync(addon, async () => {
      addon.floodStart(4, 1000000);
      await sleep(20);
      const worker = await startWorker(ending);
      await sleep(50);
      await endWorker(worker);
      await sleep(20);
      addon.floodStop();
    });
    const report = await floodSettled();
    assert.ok(report.ranOnMain > 0 && report.ranOnOtherJs > 0, JSON.stringify(report));
    assert.equal(report.ran, report.posted, JSON.stringify(report));
    assert.equal(report.duplicates, 0);
    assert.equal(report.ranOffJs, 0);
    assert.equal(report.inOrderOnMain, true);
    assert.deepEqual(logLines(text).filter((line) => /dropped/.test(line)), []);
    assert.equal(addon.servingEnv(), 'module');
  });
}

test('with two workers bound, the most recently bound one still alive serves, whichever ends first', async () => {
  const mainEnv = addon.currentEnvId();
  for (const firstToEnd of [0, 1]) {
    const workers = [await startWorker('terminate'), await startWorker('exit')];
    assert.equal(addon.currentEnvId(), workers[1].envId, 'the last bound serves');
    await endWorker(workers[firstToEnd]);
    const survivor = workers[1 - firstToEnd];
    assert.equal(addon.currentEnvId(), survivor.envId);
    addon.floodPostThenStop(100, 0);
    const served = await floodSettled();
    assert.deepEqual([served.ran, served.ranOnOtherJs, served.inOrderOnMain], [100, 100, true]);
    await endWorker(survivor);
    assert.equal(addon.currentEnvId(), mainEnv);
  }
});
