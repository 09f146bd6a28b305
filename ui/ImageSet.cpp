/*
 * Loads the up, down and grey pictures of the button looks and finds them again by slot or by
 * name. A constant table built from ui/image_looks.def gives the three picture names of a slot;
 * Load walks the slots in loadOrder and fills the triple with the same index. Both Find methods
 * compare names in that table and not the loaded pictures, so a triple found before Load has run
 * exists but holds null pictures.
 */
#include "ui/ImageSet.h"

#include "base/log.h"
#include "ui/BitMap.h"
#include "ui/loaders.h"

#include <cstring>

ImageSet* imageSet = nullptr;

namespace {
// The macro turns its bare arguments into strings. Rows are reached by position and their slot
// member is not consulted here, so the rows in the .def must stand in slot order.
const ImageLook kLookTable[ImageSet::kLooks] = {
#define IMAGE_LOOK(slot, up, down, grey) {slot, #up, #down, #grey},
#include "ui/image_looks.def"
#undef IMAGE_LOOK
};
} // namespace

// Slots 38 to 40 load after 41: the order the looks were first loaded in, kept so that a
// failing picture is reported at the same place.
const int ImageSet::loadOrder[ImageSet::kLooks] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
    21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 41, 38, 39, 40,
    42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61};

ImageTriple::~ImageTriple() {
    Clear();
}

void ImageTriple::Clear() {
    delete up;
    delete down;
    delete grey;
    up = down = grey = nullptr;
}

// Stops at the first picture that fails. Those already loaded stay set until Clear or the
// destructor deletes them.
int ImageTriple::Load(const char* upName, const char* downName, const char* greyName) {
    const char* names[3] = {upName, downName, greyName};
    BitMap** slots[3] = {&up, &down, &grey};
    for (int i = 0; i < 3; ++i) {
        *slots[i] = new_BitMap(names[i]);
        if (!*slots[i]) {
            logStream << "failed to load " << names[i] << std::endl;
            return -1;
        }
    }
    return 0;
}

ImageSet::~ImageSet() {
    // Destroyed from the last slot down, as they were made in the other direction.
    for (int i = kLooks - 1; i >= 0; --i) m_triples[i].Clear();
}

int ImageSet::Load() {
    for (int slot : loadOrder) {
        const ImageLook* look = Look(slot);
        if (m_triples[slot].Load(look->up, look->down, look->grey) != 0) return -1;
    }
    return 0;
}

ImageTriple* ImageSet::Find(const char* upName) {
    for (int i = 0; i < kLooks; ++i)
        if (upName && std::strcmp(kLookTable[i].up, upName) == 0) return &m_triples[i];
    return nullptr;
}

ImageTriple* ImageSet::Find(const char* up, const char* down, const char* grey) {
    if (!up || !down || !grey) return nullptr;
    for (int i = 0; i < kLooks; ++i) {
        const ImageLook& look = kLookTable[i];
        if (std::strcmp(look.up, up) == 0 && std::strcmp(look.down, down) == 0 &&
            std::strcmp(look.grey, grey) == 0)
            return &m_triples[i];
    }
    return nullptr;
}

const ImageLook* ImageSet::Look(int slot) {
    return slot >= 0 && slot < kLooks ? &kLookTable[slot] : nullptr;
}
