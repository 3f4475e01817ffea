#pragma once
// ZOLVANDWG: the flat interface of the reader of CAD drawings that the CAD
// import calls. One drawing is open at a time: Open reads and checks it
// whole; the caller lists its layers, marks the layers it wants, and walks
// their line work layer by layer, line by line, point by point. The
// drawings read are DXF files in text form (see dxf_reader.h).

#include <string>
#include <vector>

namespace ZOLVANDWG {

// Results of Open.
inline constexpr int kOpened = 0;
inline constexpr int kCannotOpen = 1;
inline constexpr int kNotReadable = 2;

// Reads the drawing; kOpened, or an error code with GetLastError saying why.
// A drawing open before is closed first.
int Open(const std::wstring& fileName);
std::wstring GetLastError();
unsigned GetLayersCount();
// Writes each layer name, terminated, into its own slot of `slotSize` wide
// characters of `buffer` (cut to fit), for at most `count` layers.
void GetLayerNames(wchar_t* buffer, unsigned count, unsigned slotSize);
void SetLayerToImport(const std::wstring& layer);
unsigned SelectedLayersCount();
// Collects the line work of the marked layers.
void ImportEntities();
void ResetIterators();
// The next layer with line work among the marked ones (in the drawing's
// layer order); null at the end. Valid until the next call.
const wchar_t* NextLayer();
// The next line of the current layer; false at the end.
bool NextLine();
// The next point of the current line; false at the end.
bool GetPoint(double& x, double& y);
// The entity the current line was drawn as and the file's line it starts
// on, e.g. "LWPOLYLINE (line 120)"; empty without a current line.
std::wstring GetLineSource();
// What ImportEntities passed over on the marked layers because it cannot be
// laid out, one text per entity naming the layer, the entity and why, e.g.
// "layer \"Pillars\": CIRCLE (line 88): its radius is -2".
std::vector<std::wstring> GetDroppedEntities();
void Close();

}  // namespace ZOLVANDWG
