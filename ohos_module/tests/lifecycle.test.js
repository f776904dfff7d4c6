'use strict';
// How a process that loaded the module ends: on its own once idle, through
// process.exit with the worker started, after a worker's environment
// that had re-bound the module was torn down, and when callbacks throw.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const path = require('node:path');

const CHILD = path.join(__dirname, 'fixtures', 'lifecycle_child.js');

function runChild(scenario) {
  const child = spawnSync(process.execPath, [CHILD, scenario], { encoding: 'utf8', timeout: 15000 });
  return { status: child.status, signal: child.signal, stdout: child.stdout, stderr: child.stderr };
}

test('an idle process runs its last posted task and exits by itself', () => {
  const child = runChild('idle');
  assert.equal(child.signal, null, 'ended by the timeout or a signal');
  assert.equal(child.status, 0, child.stderr);
  assert.equal(child.stdout, 'last task ran\n');
});

test('process.exit with a started worker ends cleanly', () => {
  const child = runChild('exit');
  assert.equal(child.signal, null, child.stderr);
  assert.equal(child.status, 0, child.stderr);
  assert.doesNotMatch(child.stderr, /terminate/);
});

test('after a worker that re-bound the module is torn down, the main environment serves every kind of post', () => {
  const child = runChild('environment-gone');
  assert.equal(child.signal, null, child.stderr);
  assert.equal(child.status, 0, child.stderr);
  assert.deepEqual(child.stdout.split('\n').filter(Boolean), [
    '{"bound":true,"addonEnv":false}',
    'ran=delayed,frame,task,work',
  ]);
  assert.doesNotMatch(child.stderr, /Glintport/);
});

test('after the only bound environment is torn down, posts are dropped with a warn line, without a crash', () => {
  const child = runChild('worker-only');
  assert.equal(child.signal, null, child.stderr);
  assert.equal(child.status, 0, child.stderr);
  assert.deepEqual(child.stdout.split('\n').filter(Boolean), ['{"bound":false,"addonEnv":false}', 'ran=']);
  // The first drop is reported at once; the rest wait for the next second.
  assert.match(child.stderr, /^W\/Glintport: canvasport: no live JS environment, dropped 1 since the last report \(tasks 1, delayed tasks 0, async works 0, vsync frames 0\)$/m);
});

test('an exception thrown by a posted callback or by the addon reaches JS, and the process goes on', () => {
  const child = runChild('callback-throws');
  assert.equal(child.signal, null, child.stderr);
  assert.equal(child.status, 0, child.stderr);
  const lines = child.stdout.split('\n').filter(Boolean);
  assert.equal(lines[0], 'caught: module not loaded: /nonexistent/libcanvasport.so');
  assert.deepEqual(lines.slice(1, -1).sort(), ['uncaught: delayed', 'uncaught: frame', 'uncaught: task', 'uncaught: work']);
  assert.equal(lines.at(-1), 'went on');
});
