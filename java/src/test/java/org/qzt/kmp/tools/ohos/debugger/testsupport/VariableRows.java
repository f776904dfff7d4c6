package org.qzt.kmp.tools.ohos.debugger.testsupport;

import java.util.Arrays;
import java.util.HashMap;
import java.util.Map;

import org.qzt.kmp.tools.ohos.debugger.jni.VariableInfo;

/** Looks at a listing of variables by name. */
public final class VariableRows {
    private VariableRows() {
    }

    public static Map<String, VariableInfo> byName(VariableInfo[] variables) {
        Map<String, VariableInfo> map = new HashMap<>();
        for (VariableInfo v : variables) {
            map.put(v.name, v);
        }
        return map;
    }

    public static String[] names(VariableInfo[] variables) {
        return Arrays.stream(variables).map(v -> v.name).toArray(String[]::new);
    }
}
