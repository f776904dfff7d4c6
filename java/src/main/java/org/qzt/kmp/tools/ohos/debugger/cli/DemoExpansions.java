package org.qzt.kmp.tools.ohos.debugger.cli;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.function.Function;
import java.util.function.Predicate;

/**
 * Which rows of a variables page the demo expands: the first expandable one, then the first list and the first
 * map that show their contents ({@code [a, b]} and {@code {k=v}}), each once.
 */
final class DemoExpansions {
    private DemoExpansions() {
    }

    static <T> List<T> pick(List<T> rows, Predicate<T> expandable, Function<T, String> value) {
        T first = null;
        T list = null;
        T map = null;
        for (T row : rows) {
            if (!expandable.test(row)) {
                continue;
            }
            String text = value.apply(row) == null ? "" : value.apply(row);
            first = first == null ? row : first;
            list = list == null && text.startsWith("[") ? row : list;
            map = map == null && text.startsWith("{") ? row : map;
        }
        List<T> picked = new ArrayList<>();
        for (T row : Arrays.asList(first, list, map)) {
            if (row != null && !picked.contains(row)) {
                picked.add(row);
            }
        }
        return picked;
    }
}
