/* Touch event records: a memory-layout contract with the renderer, which reads the fields at these
 * offsets (little-endian, 64-bit). Plain C, so that Kotlin/Native's cinterop can bind it. */
#ifndef CANVASPORT_TOUCH_EVENT_H
#define CANVASPORT_TOUCH_EVENT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
/* C++ and C11 spell the compile-time assertion differently, so this macro lets the same layout
   checks compile in both; it is undefined after the checks. */
#define CANVASPORT_LAYOUT_ASSERT(condition, message) static_assert(condition, message)
#else
#define CANVASPORT_LAYOUT_ASSERT(condition, message) _Static_assert(condition, message)
#endif

/* Four 4-byte fields with no padding give the asserted 16 bytes. */
typedef struct CanvasportNativeTouchObject {
    int32_t type;
    int32_t id;
    float x;
    float y;
} CanvasportNativeTouchObject;

typedef struct CanvasportNativeTouchHistoricalPoint {
    /* These eight bytes place timestamp at offset 8. */
    uint8_t reserved[8]; /* always 0 */
    int64_t timestamp;   /* milliseconds */
    CanvasportNativeTouchObject touchObject;
} CanvasportNativeTouchHistoricalPoint;

/* The module's own lists of points, read only through the accessors of canvasport.h. */
typedef struct CanvasportTouchObjectList CanvasportTouchObjectList;
/* Declared only, so the renderer holds these pointers without depending on their layout. */
typedef struct CanvasportHistoricalPointList CanvasportHistoricalPointList;

typedef struct CanvasportNativeTouchEvent {
    int32_t hash;
    int32_t type;
    int64_t timestamp; /* milliseconds */
    int32_t touchCount;
    /* Padding that puts the pointer touches at offset 24: hash, type and timestamp take 4+4+8=16,
       touchCount brings it to 20, and 4 more make 24. */
    int32_t reserved0;
    CanvasportTouchObjectList* touches;
    int32_t historicalPointCount;
    /* Likewise puts historicalPoints at 40 (32 + 4 + 4), for a total size of 48. */
    int32_t reserved1;
    CanvasportHistoricalPointList* historicalPoints; /* null when the event reported none */
} CanvasportNativeTouchEvent;

CANVASPORT_LAYOUT_ASSERT(sizeof(CanvasportNativeTouchObject) == 16, "touch object is 16 bytes");
CANVASPORT_LAYOUT_ASSERT(offsetof(CanvasportNativeTouchObject, type) == 0, "layout");
CANVASPORT_LAYOUT_ASSERT(offsetof(CanvasportNativeTouchObject, id) == 4, "layout");
CANVASPORT_LAYOUT_ASSERT(offsetof(CanvasportNativeTouchObject, x) == 8, "layout");
CANVASPORT_LAYOUT_ASSERT(offsetof(CanvasportNativeTouchObject, y) == 12, "layout");

CANVASPORT_LAYOUT_ASSERT(sizeof(CanvasportNativeTouchHistoricalPoint) == 32, "historical point is 32 bytes");
CANVASPORT_LAYOUT_ASSERT(offsetof(CanvasportNativeTouchHistoricalPoint, timestamp) == 8, "layout");
CANVASPORT_LAYOUT_ASSERT(offsetof(CanvasportNativeTouchHistoricalPoint, touchObject) == 16, "layout");

/* The offsets 24 and 40 and the 48-byte size hold only with 8-byte pointers, so other targets fail
   to compile. */
CANVASPORT_LAYOUT_ASSERT(sizeof(void*) == 8, "the record layout is defined for 64-bit targets");
CANVASPORT_LAYOUT_ASSERT(sizeof(CanvasportNativeTouchEvent) == 48, "touch event is 48 bytes");
CANVASPORT_LAYOUT_ASSERT(offsetof(CanvasportNativeTouchEvent, hash) == 0, "layout");
CANVASPORT_LAYOUT_ASSERT(offsetof(CanvasportNativeTouchEvent, type) == 4, "layout");
CANVASPORT_LAYOUT_ASSERT(offsetof(CanvasportNativeTouchEvent, timestamp) == 8, "layout");
CANVASPORT_LAYOUT_ASSERT(offsetof(CanvasportNativeTouchEvent, touchCount) == 16, "layout");
CANVASPORT_LAYOUT_ASSERT(offsetof(CanvasportNativeTouchEvent, touches) == 24, "layout");
CANVASPORT_LAYOUT_ASSERT(offsetof(CanvasportNativeTouchEvent, historicalPointCount) == 32, "layout");
CANVASPORT_LAYOUT_ASSERT(offsetof(CanvasportNativeTouchEvent, historicalPoints) == 40, "layout");

#undef CANVASPORT_LAYOUT_ASSERT

#endif
