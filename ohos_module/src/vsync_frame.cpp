// One-shot vsync frame requests whose callback runs on the JS thread.
#include <native_vsync/native_vsync.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "canvasport/canvasport.h"
#include "compose_dispatcher.h"
#include "log.h"

namespace canvasport {
namespace {

constexpr char kVsyncName[] = "canvasport_compose_request_vsync_frame";

// One pending frame request; owns its vsync instance.
struct VsyncCallBack {
    int64_t timestamp = 0;
    void (*callback)(int64_t timestamp, void* data) = nullptr;
    OH_NativeVSync* vsync = nullptr;
    void* data = nullptr;

    VsyncCallBack() = default;
    VsyncCallBack(const VsyncCallBack&) = delete;
    VsyncCallBack& operator=(const VsyncCallBack&) = delete;
    ~VsyncCallBack()
    {
        if (vsync != nullptr) {
            OH_NativeVSync_Destroy(vsync);
            vsync = nullptr;
        }
    }
};

// On the JS thread.
void RunFrameCallback(void* data)
{
    auto* record = static_cast<VsyncCallBack*>(data);
    if (record == nullptr) {
        return;
    }
    if (record->callback != nullptr) {
        record->callback(record->timestamp, record->data);
    }
    delete record;
}

void DiscardFrame(void* data)
{
    delete static_cast<VsyncCallBack*>(data);
}

// On the vsync service's thread. A frame that finds no JS environment is
// freed and counted by the dispatcher.
void OnFrame(long long timestamp, void* data)
{
    auto* record = static_cast<VsyncCallBack*>(data);
    if (record == nullptr) {
        return;
    }
    record->timestamp = timestamp;
    ComposeDispatcher::sharedInstance()->post(0, record, RunFrameCallback, DroppedWork::VsyncFrame, DiscardFrame);
}

}  // namespace
}  // namespace canvasport

extern "C" void canvasport_compose_request_vsync_frame(void* data, void (*callback)(int64_t, void*))
{
    using canvasport::VsyncCallBack;
    if (callback == nullptr) {
        return;
    }
    // Without a JS environment the frame could never be delivered: nothing
    // is requested or kept.
    if (canvasport::ComposeDispatcher::sharedInstance()->getCurrentEnv() == nullptr) {
        canvasport::ReportDropped(canvasport::DroppedWork::VsyncFrame);
        return;
    }
    auto* record = new (std::nothrow) VsyncCallBack();
    if (record == nullptr) {
        return;
    }
    record->callback = callback;
    record->data = data;
    record->vsync = OH_NativeVSync_Create(canvasport::kVsyncName, std::strlen(canvasport::kVsyncName));
    if (record->vsync == nullptr ||
        OH_NativeVSync_RequestFrame(record->vsync, canvasport::OnFrame, record) != 0) {
        canvasport::LogPrint(LOG_ERROR, "canvasport_compose_request_vsync_frame: frame request failed");
        delete record;
    }
}
