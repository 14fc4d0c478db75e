// SPDX-License-Identifier: MIT
// test_page_calls.mjs -- the page's wrappers (calls.js) as cmake/page_calls.cmake makes them from page_calls.def, against a stand-in runtime; lists it must refuse.
//
// Usage: node test_page_calls.mjs CMAKE SOURCE_DIR WORK_DIR
// Exit status 0 when every check holds.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {pathToFileURL} from 'node:url';

const [cmake, source, work] = process.argv.slice(2);
const script = path.join(source, 'cmake', 'page_calls.cmake');
const list = path.join(source, 'platform', 'web', 'page_calls.def');
const RETURNS = {NUMBER: 'number', NONE: null};  // ccall's return type of an answer that is not a string
let failures = 0;

// a check's outcome, printed; a fault counted
function check(what, ok, detail) {
  console.log((ok ? 'ok: ' : 'FAIL: ') + what + (ok ? '' : ': ' + detail));
  if (!ok) failures++;
}

// cmake's run of the generator on def into out: '' or its error
function generate(def, out) {
  try {
    execFileSync(cmake, ['-DDEF=' + def, '-DOUT=' + out, '-P', script], {stdio: 'pipe'});
    return '';
  } catch (error) {
    return String(error.stderr).replace(/\s+/g, ' ');  // CMake wraps its messages
  }
}

// the lines of a list as the C preprocessor would see them: {answer, type, name, params}
function lines(def) {
  const form = /^PAGE_CALL\((\w+), *([^,]+?), *(\w+), *\(([^()]*)\), *"[^"]*"\)$/;
  return fs.readFileSync(def, 'utf8').split('\n').filter((l) => l.startsWith('PAGE_CALL(')).map((l) => {
    const m = form.exec(l);
    return {answer: m[1], type: m[2].trim(), name: m[3], params: m[4].trim() === 'void' ? [] : m[4].split(',')};
  });
}

// a folder with the generated calls.js and a stand-in seam.js whose ccall records and answers from a table
function folderFor(def, name) {
  const dir = fs.mkdtempSync(path.join(work, name + '-'));
  fs.writeFileSync(path.join(dir, 'package.json'), '{"type": "module"}');
  fs.copyFileSync(path.join(source, 'platform', 'web', 'seam.js'), path.join(dir, 'seam.real.js'));
  fs.writeFileSync(path.join(dir, 'seam.js'),
    "export {parsed} from './seam.real.js';\n" +
    "export const program = {asked: [], answers: {}, ccall(name, returns, types, args) {\n" +
    "  this.asked.push({name, returns, types, args}); return this.answers[name]; }};\n");
  return [dir, generate(def, path.join(dir, 'calls.js'))];
}

// every line of the real list: one wrapper of its name, passing its parameters with ccall's types
async function checkRealList() {
  const [dir, error] = folderFor(list, 'real');
  check('the real list makes calls.js', !error, error);
  if (error) return;
  const calls = await import(pathToFileURL(path.join(dir, 'calls.js')));
  const {program} = await import(pathToFileURL(path.join(dir, 'seam.js')));
  const listed = lines(list);
  check('one wrapper a line', Object.keys(calls).sort().join() === listed.map((l) => l.name).sort().join(),
        Object.keys(calls).join());
  for (const line of listed) {
    const strings = line.params.map((p) => /^(const +)?char *\*/.test(p.trim()) ? 'string' : 'number');
    const args = line.params.map((_, k) => (strings[k] === 'string' ? 'text' + k : k + 1));
    program.answers[line.name] = line.answer === 'JSON' ? '{"k": ' + line.params.length + '}' : 'answer';
    program.asked.length = 0;
    const answer = calls[line.name](...args);
    const asked = program.asked[0] || {};
    const returns = line.answer in RETURNS ? RETURNS[line.answer] : 'string';
    check(line.name + ' calls the program with its types',
          asked.name === line.name && asked.returns === returns && JSON.stringify(asked.types) ===
          JSON.stringify(strings) && JSON.stringify(asked.args) === JSON.stringify(args), JSON.stringify(asked));
    if (line.answer === 'JSON')
      check(line.name + ' parses its answer', answer && answer.k === line.params.length, JSON.stringify(answer));
  }
  // a JSON answer cut short is an Error in words naming the function, not a SyntaxError
  const json = listed.find((l) => l.answer === 'JSON');
  program.answers[json.name] = '{"base": "http://';
  let thrown = null;
  try {
    calls[json.name]();
  } catch (error) {
    thrown = error;
  }
  check('a JSON answer that does not parse is said in words', thrown && thrown.constructor === Error &&
        thrown.message.includes(json.name) && thrown.message.includes('could not be read'), String(thrown));
}

// lists the generator must refuse, each with the words of its refusal
function checkRefusals() {
  const good = 'PAGE_CALL(NUMBER, int, web_fill_mode, (void), "a mode")';
  const cases = [
    ['a TEXT answer returning a number', 'PAGE_CALL(TEXT, int, web_fill_mode, (void), "a mode")', 'answers TEXT but returns int'],
    ['a NUMBER answer returning a string', 'PAGE_CALL(NUMBER, const char*, web_x, (void), "x")', 'answers NUMBER'],
    ['a NONE answer returning a number', 'PAGE_CALL(NONE, int, web_x, (void), "x")', 'answers NONE but returns int'],
    ['an answer of no kind', 'PAGE_CALL(BYTES, int, web_x, (void), "x")', 'not of the form'],
    ['a semicolon in the text', 'PAGE_CALL(NUMBER, int, web_x, (void), "x; y")', 'not of the form'],
    ['no parentheses round the parameters', 'PAGE_CALL(NUMBER, int, web_x, int k, "x")', 'not of the form'],
    ['a parameter without a name', 'PAGE_CALL(NUMBER, int, web_x, (int), "x")', 'without a name'],
    ['no line at all', '// PAGE_CALL(NUMBER, int, web_x, (void), "x")', 'no PAGE_CALL line'],
  ];
  for (const [what, line, words] of cases) {
    const def = path.join(fs.mkdtempSync(path.join(work, 'bad-')), 'page_calls.def');
    fs.writeFileSync(def, '// a list\n' + (line.startsWith('//') ? '' : good + '\n') + line + '\n');
    const error = generate(def, def + '.js');
    check('refused: ' + what, error.includes(words) && !fs.existsSync(def + '.js'), error || 'made calls.js');
  }
}

globalThis.window = globalThis;  // seam.js puts the runtime's handle on the page's window
fs.mkdirSync(work, {recursive: true});
await checkRealList();
checkRefusals();
process.exit(failures ? 1 : 0);
