#pragma once
// CKeyRef: an attribute that refers to another network object. It keeps the
// key (what the network file stores) and the resolved pointer (what the
// simulation reads). A key of 0 means "no object". While a network file is
// read the key is set first and the pointer resolved when all objects exist.

#include <cstdint>

template <class T>
struct CKeyRef {
  uint32_t key = 0;
  T* ptr = nullptr;

  T* get() const { return ptr; }
  T* operator->() const { return ptr; }
  explicit operator bool() const { return ptr != nullptr; }
  void Set(T* object) {
    ptr = object;
    key = object ? object->GetNo() : 0;
  }
};
