package org.qzt.kmp.tools.ohos.debugger.jni;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.qzt.kmp.tools.ohos.debugger.testsupport.VariableRows.byName;
import static org.qzt.kmp.tools.ohos.debugger.testsupport.VariableRows.names;

import java.util.Arrays;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.function.Function;
import java.util.stream.Collectors;

import lldb.debug.LldbDebugEngine;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;
import org.qzt.kmp.tools.lldb.debug.Variable;
import org.qzt.kmp.tools.ohos.debugger.cli.LocalSetup;
import org.qzt.kmp.tools.ohos.debugger.testsupport.DebugFixture;

/**
 * Kotlin variables as a Kotlin developer reads them, against kotlin_native: a debuggee laid out like a real
 * Kotlin/Native binary (ObjHeader only forward-declared, runtime without debug information) with the
 * formatter stand-in in the real formatter's shapes (scalar fields as typed pointers, summaries that only
 * name fields). Stops are found by the "kn-stop:" marker comments of kn_app.c and kn_values_app.c.
 */
class KotlinNativeVariablesTest {
    @RegisterExtension
    final DebugFixture fixture = new DebugFixture();

    private long engine;
    private long threadId;
    private boolean breakpointSet;

    private void run(String command) {
        assertTrue(LLDBNativeWrapper.handleInterpreterCommand(engine, command),
                () -> command + ": " + LLDBNativeWrapper.getLastInterpreterCommandOutput());
    }

    /** Attaches to a fresh kotlin_native with the formatter stand-in loaded. */
    private void attach() throws Exception {
        engine = fixture.attachedEngine(fixture.debuggee("kotlin_native"));
        String script = LocalSetup.fixturesDir().resolve("kotlin_native_formatter.py").toString();
        assertTrue(LLDBNativeWrapper.loadKotlinScript(engine, script), LLDBNativeWrapper::getLastInterpreterCommandOutput);
    }

    /**
     * Runs to the line marked {@code kn-stop: <marker>} and returns the handle of frame 0 of the stopped
     * thread. Like an IDE, it reads the stopped thread's whole stack first.
     */
    private long stopAt(String marker) {
        if (breakpointSet) {
            run("breakpoint delete -f");
        }
        breakpointSet = true;
        run("breakpoint set -f kn_app.c -f kn_values_app.c -p \"kn-stop: " + marker + "\"");
        run("script lldb.debugger.SetAsync(False)");
        run("process continue");
        run("script lldb.debugger.SetAsync(True)");
        run("script print(lldb.debugger.GetSelectedTarget().GetProcess().GetSelectedThread().GetThreadID())");
        threadId = Long.parseLong(LLDBNativeWrapper.getLastInterpreterCommandOutput().trim());
        StackFrameInfo[] stack = LLDBNativeWrapper.getStackTrace((int) threadId);
        assertNotNull(stack);
        assertTrue(stack.length > 1, "the whole stack of the stopped thread");
        return threadId << 32;
    }

    private static VariableInfo child(VariableInfo parent, String name) {
        VariableInfo[] children = LLDBNativeWrapper.getChildVariables(parent.valueHandle);
        assertNotNull(children, parent.name);
        VariableInfo found = byName(children).get(name);
        assertNotNull(found, () -> parent.name + " has no " + name + ": " + Arrays.toString(names(children)));
        return found;
    }

    /** Follows a dotted path from a frame local, expanding through value handles as the IDE does. */
    private static VariableInfo at(Map<String, VariableInfo> locals, String path) {
        String[] parts = path.split("\\.");
        VariableInfo current = locals.get(parts[0]);
        assertNotNull(current, parts[0]);
        for (int i = 1; i < parts.length; i++) {
            current = child(current, parts[i]);
        }
        return current;
    }

    @Test
    void fieldsElementsAndBoxedScalarsShowTheirValues() throws Exception {
        attach();
        long frame = stopAt("objects");
        Map<String, VariableInfo> locals = byName(LLDBNativeWrapper.getFrameVariables(frame));

        String[][] rows = {
            // path, value, expandable
            {"point", "Point(x=3, y=4, label=\"origin\")", "true"},
            {"point.x", "3", "false"},   // the first field: index 0 under the object
            {"point.y", "4", "false"},
            {"point.label", "\"origin\"", "false"},
            {"line.start.x", "1", "false"},
            {"line.end.y", "6", "false"},
            {"sample.flag", "true", "false"},
            {"sample.tiny", "-5", "false"},
            {"sample.small", "-300", "false"},
            {"sample.count", "7", "false"},
            {"sample.big", "1234567890123", "false"},
            {"sample.ratio", "0.5", "false"},
            {"sample.precise", "2.25", "false"},
            {"sample.handle", "0x0000000000001000", "false"},
            {"sample.nothing", "null", "false"},
            {"names.[0]", "\"alpha\"", "false"},
            {"names.[2]", "null", "false"},
            {"boxedInt", "42", "true"},
            {"boxedBoolean", "true", "true"},
            {"boxedLong", "1234567890123", "true"},
            {"boxedDouble", "0.5", "true"},
            {"boxedChar", "'K' 75", "true"},
            {"boxedByte", "-5", "true"},
            {"boxedInt.value", "42", "false"},
            {"greeting", "\"Hello, Kotlin\"", "false"},
            {"nothing", "null", "false"},
        };
        for (String[] row : rows) {
            VariableInfo v = at(locals, row[0]);
            assertEquals(row[1], v.value, row[0]);
            assertEquals(Boolean.parseBoolean(row[2]), v.hasChildren, row[0]);
        }
        assertEquals("com.example.Point", locals.get("point").type);
        assertEquals("kotlin.Int", locals.get("boxedInt").type);

        // A first field that is an object expands to its own fields.
        VariableInfo start = at(locals, "line.start");
        assertTrue(start.hasChildren);
        assertArrayEquals(new String[] {"x", "y", "label"}, names(LLDBNativeWrapper.getChildVariables(start.valueHandle)));

        // Elements of a primitive array, the first one included.
        VariableInfo numbers = locals.get("numbers");
        VariableInfo[] head = LLDBNativeWrapper.getChildVariablesRange(numbers.valueHandle, 0, 3);
        assertArrayEquals(new String[] {"[0]", "[1]", "[2]"}, names(head));
        assertArrayEquals(new String[] {"10", "20", "30"}, Arrays.stream(head).map(v -> v.value).toArray());
        for (VariableInfo element : head) {
            assertFalse(element.hasChildren, element.name);
            assertEquals(0, LLDBNativeWrapper.getChildVariables(element.valueHandle).length, element.name);
        }
    }

    @Test
    void aLocalThatNowHoldsAnotherObjectShowsTheNewOne() throws Exception {
        attach();
        long frame = stopAt("holder-point");
        VariableInfo point = byName(LLDBNativeWrapper.getFrameVariables(frame)).get("holder");
        assertEquals("com.example.Point", point.type);
        // The IDE reads the whole stack between the page and the expansion, at both stops: LLDB then hands
        // the second stop this stop's frame, with its value objects and their formatter providers.
        assertNotNull(LLDBNativeWrapper.getStackTrace((int) threadId));
        assertArrayEquals(new String[] {"x", "y", "label"}, names(LLDBNativeWrapper.getChildVariables(point.valueHandle)));

        frame = stopAt("holder-array");
        VariableInfo array = byName(LLDBNativeWrapper.getFrameVariablesPage(frame, 0, 100).variables).get("holder");
        assertNotNull(LLDBNativeWrapper.getStackTrace((int) threadId));
        assertEquals("kotlin.IntArray", array.type);
        assertEquals("IntArray(size=5) [1, 2, 3, 4, 5]", array.value);
        assertEquals(5, array.childCount);
        VariableInfo[] elements = LLDBNativeWrapper.getChildVariables(array.valueHandle);
        assertArrayEquals(new String[] {"[0]", "[1]", "[2]", "[3]", "[4]"}, names(elements));
        assertArrayEquals(new String[] {"1", "2", "3", "4", "5"}, Arrays.stream(elements).map(v -> v.value).toArray());
        VariableInfo again = byName(LLDBNativeWrapper.getFrameVariablesPage(frame, 0, 100).variables).get("holder");
        assertEquals(5, again.childCount, "a second page of the same stop");

        Variable holder = LldbDebugEngine.nGetVariables(engine, 0, 0).get(0);
        assertEquals("holder", holder.name);
        assertEquals(5, holder.numChildren, "the older interface");
        assertEquals(List.of("1", "2", "3", "4", "5"), LldbDebugEngine.nGetVariableChildren(engine, holder.variableId)
                .stream().map(v -> v.value).collect(Collectors.toList()));
    }

    @Test
    void everyLocalDeclaredAboveTheStopLineIsListed() throws Exception {
        attach();
        long frame = stopAt("many-locals");
        FrameVariablesPage page = LLDBNativeWrapper.getFrameVariablesPage(frame, 190, 50);
        assertEquals(200, page.totalFiltered);
        VariableInfo last = byName(page.variables).get("k200");
        assertNotNull(last, "declared on the line before the stop, right of the stop's column");
        assertEquals("200", last.value);
        assertEquals(200, LldbDebugEngine.nGetVariables(engine, 0, 0).size(), "the older interface");
    }

    /**
     * Collections show their contents and Char fields their characters, the same through both interfaces and
     * with the formatter stand-in's category on and off.
     */
    @Test
    void collectionsAndCharsReadAlikeThroughBothInterfacesWithAndWithoutTheScript() throws Exception {
        attach();
        long frame = stopAt("objects");
        String[][] rows = {
            // path, type, value
            {"list", "kotlin.collections.ArrayList (size=3)", "[alpha, beta, gamma]"},
            {"list.[2]", "kotlin.String", "\"gamma\""},
            {"list.[raw].length", "kotlin.Int", "3"},
            {"map", "kotlin.collections.HashMap (size=3)", "{one=1, two=2, three=3}"},
            {"map.[0]", "kotlin.collections.Map.Entry", "one=1"},
            {"map.[2].key", "kotlin.String", "\"three\""},
            {"map.[2].value", "kotlin.Int", "3"},
            {"set", "kotlin.collections.HashSet (size=2)", "[red, blue]"},
            {"deque.[0]", "kotlin.Int", "4"},
            {"nested.[0].[1]", "kotlin.String", "\"b\""},
            {"groups.[0].value", "kotlin.collections.ArrayList (size=2)", "[2, 4]"},
            {"glyphs.initial", "kotlin.Char", "'\\xe9' 233"},
            {"glyphs.terminator", "kotlin.Char", "'\\x00' 0"},
            {"glyphs.count", "kotlin.Short", "-12"},
        };
        for (boolean withScript : new boolean[] {true, false}) {
            run("type category " + (withScript ? "enable" : "disable") + " Kotlin");
            Map<String, VariableInfo> locals = byName(LLDBNativeWrapper.getFrameVariablesPage(frame, 0, 100).variables);
            List<Variable> older = LldbDebugEngine.nGetVariables(engine, 0, 0);
            for (String[] row : rows) {
                VariableInfo v = at(locals, row[0]);
                assertEquals(row[1], v.type, row[0] + " script=" + withScript);
                assertEquals(row[2], v.value, row[0] + " script=" + withScript);
                Variable same = olderAt(older, row[0]);
                assertEquals(row[1], same.type, row[0] + " older interface, script=" + withScript);
                assertEquals(row[2], same.value, row[0] + " older interface, script=" + withScript);
            }
            VariableInfo list = locals.get("list");
            assertEquals(4, list.childCount, "three elements and [raw]");
            assertArrayEquals(new String[] {"[1]", "[2]"},
                    names(LLDBNativeWrapper.getChildVariablesRange(list.valueHandle, 1, 2)));
        }
        run("type category enable Kotlin");
    }

    /** Follows a dotted path through the older interface's text ids. */
    private Variable olderAt(List<Variable> locals, String path) {
        String[] parts = path.split("\\.");
        Variable current = locals.stream().filter(v -> parts[0].equals(v.name)).findFirst()
                .orElseThrow(() -> new AssertionError("no " + parts[0]));
        for (int i = 1; i < parts.length; i++) {
            String name = parts[i];
            current = LldbDebugEngine.nGetVariableChildren(engine, current.variableId).stream()
                    .filter(v -> name.equals(v.name)).findFirst()
                    .orElseThrow(() -> new AssertionError(path + ": no " + name));
        }
        return current;
    }

    /** The same rows through the older interface, whose ids the caller sends back as text. */
    @Test
    void theOlderInterfaceReadsTheSameRows() throws Exception {
        attach();
        stopAt("objects");
        List<Variable> locals = LldbDebugEngine.nGetVariables(engine, 0, 0);
        Function<String, Variable> local = name -> locals.stream().filter(v -> name.equals(v.name)).findFirst()
                .orElseThrow(() -> new AssertionError("no " + name));
        Map<String, Variable> point = new HashMap<>();
        LldbDebugEngine.nGetVariableChildren(engine, local.apply("point").variableId).forEach(v -> point.put(v.name, v));
        assertEquals("3", point.get("x").value);
        assertFalse(point.get("x").hasChildren);
        assertEquals("4", point.get("y").value);
        assertEquals("42", local.apply("boxedInt").value);

        Map<String, Variable> sample = new HashMap<>();
        LldbDebugEngine.nGetVariableChildren(engine, local.apply("sample").variableId).forEach(v -> sample.put(v.name, v));
        String[][] scalars = {{"flag", "true"}, {"tiny", "-5"}, {"big", "1234567890123"}, {"ratio", "0.5"}};
        for (String[] row : scalars) {
            assertEquals(row[1], sample.get(row[0]).value, row[0]);
        }
        List<Variable> line = LldbDebugEngine.nGetVariableChildren(engine, local.apply("line").variableId);
        List<Variable> start = LldbDebugEngine.nGetVariableChildren(engine, line.get(0).variableId);
        assertEquals(List.of("x", "y", "label"), start.stream().map(v -> v.name).collect(Collectors.toList()));
        List<Variable> numbers = LldbDebugEngine.nGetVariableChildren(engine, local.apply("numbers").variableId);
        assertEquals(10000, numbers.size());
        assertEquals("10", numbers.get(0).value);
        assertTrue(LldbDebugEngine.nGetVariableChildren(engine, numbers.get(0).variableId).isEmpty());
    }

    /** References that cannot be trusted say what they are and open to nothing, through both interfaces. */
    @Test
    void untrustedReferencesShowWhatTheyAre() throws Exception {
        attach();
        long frame = stopAt("untrusted");
        Map<String, VariableInfo> locals = byName(LLDBNativeWrapper.getFrameVariables(frame));
        String[][] rows = {
            // name, start of the value
            {"freed", "<invalid reference 0x"},
            {"unmapped", "<invalid reference 0x"},
            {"garbage", "<invalid reference 0x"},
            {"inside", "<invalid reference 0x"},
            {"badString", "<corrupt string: count 2147483647>"},
            {"badArray", "<corrupt array: count 4294967280>"},
        };
        for (String[] row : rows) {
            VariableInfo v = locals.get(row[0]);
            assertNotNull(v, row[0]);
            assertTrue(v.value.startsWith(row[1]), () -> row[0] + ": " + v.value);
            assertFalse(v.hasChildren, row[0]);
            assertEquals(0, v.childCount, row[0]);
            assertEquals(0, LLDBNativeWrapper.getChildVariables(v.valueHandle).length, row[0]);
        }
        VariableInfo holder = locals.get("holder");
        assertEquals(4, holder.childCount);
        assertEquals("<corrupt string: count 2147483647>", child(holder, "text").value);
        assertTrue(child(holder, "broken").value.startsWith("<invalid reference 0x"));

        Map<String, Variable> older = new HashMap<>();
        LldbDebugEngine.nGetVariables(engine, 0, 0).forEach(v -> older.put(v.name, v));
        assertEquals("<corrupt array: count 4294967280>", older.get("badArray").value, "the older interface");
        assertEquals(0, older.get("badArray").numChildren);
        assertTrue(LldbDebugEngine.nGetVariableChildren(engine, older.get("garbage").variableId).isEmpty());
    }

    /** A Latin-1 string reads as text, and a string of 1,000,000 characters as a cut row that pages in slices. */
    @Test
    void stringsReadInEveryFormAndLongOnesPage() throws Exception {
        attach();
        long frame = stopAt("strings");
        Map<String, VariableInfo> locals = byName(LLDBNativeWrapper.getFrameVariablesPage(frame, 0, 20).variables);
        assertEquals("\"Caf\u00e9 au lait!\"", locals.get("latin1").value);
        assertEquals("\"older layout\"", locals.get("legacy").value);
        VariableInfo text = locals.get("longText");
        assertTrue(text.value.length() <= 1000, () -> "row of " + text.value.length() + " characters");
        assertTrue(text.value.endsWith("\u2026\""), text.value.substring(text.value.length() - 10));
        assertEquals(1000, text.childCount);
        VariableInfo[] slices = LLDBNativeWrapper.getChildVariablesRange(text.valueHandle, 998, 5);
        assertArrayEquals(new String[] {"[998000..998999]", "[999000..999999]"}, names(slices));
        assertEquals(1002, slices[1].value.length(), "1,000 characters in quotes");
        assertFalse(slices[1].hasChildren);

        Variable longText = LldbDebugEngine.nGetVariables(engine, 0, 0).stream()
                .filter(v -> "longText".equals(v.name)).findFirst().orElseThrow(AssertionError::new);
        assertEquals(1000, longText.numChildren, "the older interface");
        assertEquals(text.value, longText.value);
    }
}
