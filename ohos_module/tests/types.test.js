'use strict';
// The TypeScript declaration app code compiles against (types/libcanvasport) holds what the module really
// exports and the provider methods it really looks up, and the README's app example type-checks against it
// and runs against the real module.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const Module = require('node:module');
const { execFileSync } = require('node:child_process');
const { setup } = require('./helpers');

const ROOT = path.join(__dirname, '..', '..');
const TYPES = path.join(ROOT, 'ohos_module', 'types', 'libcanvasport');
const DECLARATION = path.join(TYPES, 'index.d.ts');
const ENTRY_STUB = path.join(__dirname, 'fixtures', 'types', 'libentry.d.ts');
const TSC = process.env.TSC || 'tsc';

const { canvasport, addon } = setup();
const declaration = fs.readFileSync(DECLARATION, 'utf8');

// Names of the values the declaration exports (types excluded).
function declaredExports(text) {
  return [...text.matchAll(/^export\s+(?:declare\s+)?(?:const|let|var|function)\s+(\w+)/gm)].map((m) => m[1]).sort();
}

// Members of an exported interface: name -> whether it is optional.
function interfaceMembers(text, name) {
  const body = text.match(new RegExp(`export\\s+interface\\s+${name}\\s*\\{([\\s\\S]*?)\\n\\}`));
  assert.ok(body, `no interface ${name} in the declaration`);
  const withoutComments = body[1].replace(/\/\*[\s\S]*?\*\//g, '').replace(/\/\/.*$/gm, '');
  return Object.fromEntries([...withoutComments.matchAll(/^\s*(\w+)\s*(\??)\s*[:(]/gm)].map((m) => [m[1], m[2] === '?']));
}

test('the declared exports are exactly the names the loaded module exports', () => {
  // napi_default properties are not enumerable, so own names rather than keys.
  assert.deepEqual(declaredExports(declaration), Object.getOwnPropertyNames(canvasport).sort());
  assert.equal(typeof canvasport.bridgeAdd, 'function');
  assert.match(declaration, /export const bridgeAdd: \(a: number, b: number\) => number;/);
});

test('PlatformProvider declares exactly the methods the services look up, each optional', () => {
  const looked = new Set();
  addon.setProvider(new Proxy({}, {
    get(target, key) {
      if (typeof key === 'string') looked.add(key);
      return undefined;
    },
  }));
  addon.startCapture(); // each missing method is logged; not of interest here
  try {
    addon.openUri('app://x');
    addon.getSystemTheme();
    addon.clipboardSetText('t');
    addon.clipboardGetText();
    addon.clipboardHasText();
  } finally {
    addon.stopCapture();
  }
  const members = interfaceMembers(declaration, 'PlatformProvider');
  assert.deepEqual(Object.keys(members).sort(), [...looked].sort());
  for (const [name, optional] of Object.entries(members)) {
    assert.ok(optional, `${name}: the module works without it, so it must be declared optional`);
  }
});

test('oh-package.json5 names the module and points at the declaration', () => {
  const text = fs.readFileSync(path.join(TYPES, 'oh-package.json5'), 'utf8');
  assert.match(text, /"name":\s*"libcanvasport\.so"/);
  assert.match(text, /"types":\s*"\.\/index\.d\.ts"/);
  if (process.env.CANVASPORT_VERSION) {
    assert.match(text, new RegExp(`"version":\\s*"${process.env.CANVASPORT_VERSION.replace(/\./g, '\\.')}"`));
  }
});

// The README's section on app code.
function readmeAppSection() {
  const readme = fs.readFileSync(path.join(ROOT, 'README.md'), 'utf8');
  const section = readme.split(/^## /m).find((s) => s.startsWith('Use it from your app'));
  assert.ok(section, 'README has no "Use it from your app" section');
  return section;
}

// The first ```ts block of that section.
function readmeExample() {
  const block = readmeAppSection().match(/```ts\n([\s\S]*?)```/);
  assert.ok(block, 'the section has no ```ts example');
  return block[1];
}

// Compiles the README example in dir with tsc; returns tsc's output, or null when it compiled.
function compileExample(dir, esModuleInterop) {
  fs.writeFileSync(path.join(dir, 'example.ts'), readmeExample());
  // The app runtime's console; nothing else of a browser or Node is assumed.
  fs.writeFileSync(path.join(dir, 'globals.d.ts'), 'declare const console: { info(...args: unknown[]): void };\n');
  fs.writeFileSync(path.join(dir, 'tsconfig.json'), JSON.stringify({
    compilerOptions: {
      strict: true,
      target: 'es2020',
      lib: ['es2020'],
      module: 'commonjs',
      esModuleInterop,
      types: [],
      baseUrl: dir,
      paths: { 'libcanvasport.so': [DECLARATION], 'libentry.so': [ENTRY_STUB] },
      outDir: path.join(dir, 'out'),
    },
    files: ['example.ts', 'globals.d.ts'],
  }));
  try {
    execFileSync(TSC, ['-p', dir], { encoding: 'utf8', stdio: 'pipe' });
    return null;
  } catch (e) {
    if (e.code === 'ENOENT') assert.fail(`no TypeScript compiler "${TSC}" (Debian package node-typescript)`);
    return `${e.stdout}${e.stderr}`;
  }
}

test('the README app example type-checks against the declaration and runs against the module', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'canvasport-types-'));
  try {
    const errors = compileExample(dir, true);
    assert.equal(errors, null, `the example does not compile against the declaration:\n${errors}`);

    // Run it with the real module for 'libcanvasport.so' and the test addon, which plays the Kotlin/Native
    // layer, behind 'libentry.so'.
    const stand = {
      'libcanvasport.so': canvasport,
      'libentry.so': { setPlatformProvider: (provider) => addon.setProvider(provider) },
    };
    const lines = [];
    const load = Module._load;
    const info = console.info;
    Module._load = function (request, ...rest) {
      return Object.hasOwn(stand, request) ? stand[request] : load.call(this, request, ...rest);
    };
    console.info = (...args) => lines.push(args.join(' '));
    try {
      require(path.join(dir, 'out', 'example.js'));
      // The provider the example set now serves the module's services.
      assert.equal(addon.getSystemTheme(), 1);
      assert.equal(addon.clipboardHasText(), false);
      addon.clipboardSetText('copied');
      assert.equal(addon.clipboardHasText(), true);
      assert.equal(addon.clipboardGetText(), 'copied');
      addon.openUri('https://example.org/');
    } finally {
      Module._load = load;
      console.info = info;
    }
    assert.deepEqual(lines, ['bridgeAdd(2, 3.5) = 5.5', 'open https://example.org/']);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('outside the IDE the example needs esModuleInterop, as the README says', () => {
  assert.match(readmeAppSection(), /`esModuleInterop`/);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'canvasport-types-'));
  try {
    // The default import of a module without a default export (TS1192, or TS1259 in newer tsc).
    assert.match(compileExample(dir, false) ?? 'compiled', /TS1192|TS1259/);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
