/* A client of canvasport in the shape of the Kotlin/Native rendering layer, written against the installed
 * C header alone: it binds the environment, posts work, requests a frame, reads touch records through
 * their fields and accessors, and uses the services and the log. */
#include <canvasport/canvasport.h>

#include <stddef.h>

static void run_task(void* data)
{
    (void)data;
}

static void on_frame(int64_t timestamp, void* data)
{
    (void)timestamp;
    (void)data;
}

void renderer_start(napi_env env, napi_value provider)
{
    canvasport_compose_coroutines_dispatcher_bind_jsenv(env);
    canvasport_set_platform_provider(canvasport_get_current_napi_env(), provider);
    canvasport_compose_coroutines_dispatcher_async_task(16.5f, NULL, run_task);
    canvasport_compose_coroutines_dispatcher_async_work(NULL, run_task);
    canvasport_compose_request_vsync_frame(NULL, on_frame);
    canvasport_gcd_async_f(NULL, run_task);
    canvasport_compose_logI("renderer started");
}

/* Sum of the touch ids and the latest historical timestamp of one event. */
int64_t renderer_read_touch(napi_value js_event)
{
    CanvasportNativeTouchEvent* event = canvasport_create_native_touch_event_from_jsevent(js_event);
    if (event == NULL) {
        return -1;
    }
    int64_t sum = 0;
    for (int32_t i = 0; i < event->touchCount; ++i) {
        const CanvasportNativeTouchObject* touch = canvasport_native_touch_get_touch_object_at_index(event, i);
        sum += touch != NULL ? touch->id : 0;
    }
    for (int32_t i = 0; i < event->historicalPointCount; ++i) {
        const CanvasportNativeTouchHistoricalPoint* point =
            canvasport_native_touch_get_historycal_point_at_index(event, i);
        sum += point != NULL ? point->timestamp + (int64_t)point->touchObject.x : 0;
    }
    canvasport_delete_native_touch_event(event);
    return sum;
}

int renderer_services(void)
{
    canvasport_performance_trace_start(1001, 7);
    canvasport_performance_sync_trace_start("draw");
    canvasport_napi_open_uri("https://example.org/");
    canvasport_napi_clipboard_set_text("copied");
    const char* text = canvasport_napi_clipboard_has_text() ? canvasport_napi_clipboard_get_text() : NULL;
    int theme = canvasport_napi_get_system_theme();
    canvasport_performance_sync_trace_end();
    canvasport_performance_trace_end(1001, 7);
    return (text != NULL) + theme + (int)canvasport_compose_get_screen_density() + enableRuntimeLogs();
}
