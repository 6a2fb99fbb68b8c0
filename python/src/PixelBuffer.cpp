/*
 * Lets Python read a picture's pixels in place: wrap moves an image into a new object, getBuffer
 * exports its bytes, and deallocate frees it with the object. The type from createType must exist
 * before wrap is called.
 */
#include "PixelBuffer.h"

#include <new>
#include <utility>

namespace {

struct PixelsObject {
    PyObject_HEAD
    heatmap::Image* image;
};

int getBuffer(PyObject* self, Py_buffer* view, int flags) {
    heatmap::Image* const image = reinterpret_cast<PixelsObject*>(self)->image;
    if (!image) {   // an object made by calling the type, which render never hands out
        PyErr_SetString(PyExc_BufferError, "these Pixels hold no picture");
        return -1;
    }
    // The view takes a reference to self, so the image outlives each open view. The 0 before flags
    // makes the buffer writable.
    return PyBuffer_FillInfo(view, self, image->pixels.data(), static_cast<Py_ssize_t>(image->pixels.size()), 0, flags);
}

void deallocate(PyObject* self) {
    delete reinterpret_cast<PixelsObject*>(self)->image;
    // A heap type's instances hold a reference to it, given back here as the Limited API asks.
    PyTypeObject* const type = Py_TYPE(self);
    // type was read beforehand, because self's memory is gone after this call.
    reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free))(self);
    Py_DECREF(type);
}

PyType_Slot kSlots[] = {
    {Py_bf_getbuffer, reinterpret_cast<void*>(&getBuffer)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&deallocate)},
    {Py_tp_doc, const_cast<char*>("The pixels of a picture heatmap.render made, as a buffer of bytes.")},
    {0, nullptr},
};

PyType_Spec kPixelsType = {"heatmap._heatmap.Pixels", sizeof(PixelsObject), 0, Py_TPFLAGS_DEFAULT, kSlots};

}  // namespace

PyObject* PixelBuffer::createType() {
    return PyType_FromSpec(&kPixelsType);
}

PyObject* PixelBuffer::wrap(PyObject* type, heatmap::Image&& image) {
    PyTypeObject* const pixelsType = reinterpret_cast<PyTypeObject*>(type);
    PyObject* const object = reinterpret_cast<allocfunc>(PyType_GetSlot(pixelsType, Py_tp_alloc))(pixelsType, 0);
    if (!object) return nullptr;
    PixelsObject* const pixels = reinterpret_cast<PixelsObject*>(object);
    // nothrow turns a failed allocation into null, which can be reported as a Python MemoryError.
    pixels->image = new (std::nothrow) heatmap::Image(std::move(image));
    if (!pixels->image) {
        // Runs deallocate with a null image, which delete accepts.
        Py_DECREF(object);
        return PyErr_NoMemory();
    }
    return object;
}
