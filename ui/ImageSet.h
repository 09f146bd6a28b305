// ImageTriple: the up, down and grey looks of a button. ImageSet: the one collection of the
// button looks, loaded once at start-up; every screen and the spin fields take theirs here.
#pragma once
#include "ui/gfx_alloc.h"

#include <cstdint>

class BitMap;

class ImageTriple {
  public:
    VK_GFX_ALLOCATED

    ImageTriple() {}
    ~ImageTriple();
    ImageTriple(const ImageTriple&) = delete;
    ImageTriple& operator=(const ImageTriple&) = delete;

    [[nodiscard]] int Load(const char* upName, const char* downName, const char* greyName);
    void Clear(); // deletes the pictures that are set

    BitMap* up = nullptr;
    BitMap* down = nullptr;
    BitMap* grey = nullptr;
};

struct ImageLook {
    int slot;
    const char* up;
    const char* down;
    const char* grey;
};

class ImageSet {
  public:
    VK_GFX_ALLOCATED

    static constexpr int kLooks = 62;

    ImageSet() {}
    ~ImageSet();
    ImageSet(const ImageSet&) = delete;
    ImageSet& operator=(const ImageSet&) = delete;

    [[nodiscard]] int Load();

    ImageTriple* Triple(int slot) {
        return slot >= 0 && slot < kLooks ? &m_triples[slot] : nullptr;
    }
    // The triple whose up picture has this name (the first such slot), or null.
    ImageTriple* Find(const char* upName);
    // The look by its three names, as the screens name it ("bokup", "bokdo", "bokbl"); null
    // when no slot has all three.
    ImageTriple* Find(const char* up, const char* down, const char* grey);

    // The table of looks by slot, and the order in which Load goes through the slots.
    static const ImageLook* Look(int slot);
    static const int loadOrder[kLooks];

  private:
    ImageTriple m_triples[kLooks];
};

// main's pointer to the one ImageSet; null until set.
extern ImageSet* imageSet;
