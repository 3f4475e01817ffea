#pragma once
// CLEDAGeometry: a set of polygonal regions in the x-y plane (outer
// boundaries with holes), the shape of every walkable ground the pedestrian
// side works with. Union, difference and intersection change it in place;
// RegionalDecomposition splits it into its connected regions. Heights are
// ignored: points keep x and y only.
//
// Regions that share a stretch of boundary are one region after a union;
// regions that meet only at a corner stay apart.

#include <memory>
#include <vector>

namespace ZUtils {

struct GeometryPoint {
  double x = 0.0;
  double y = 0.0;
};

class CLEDAGeometry {
 public:
  CLEDAGeometry();
  // One polygon, vertices in order (either orientation); fewer than three
  // vertices, or a ring that encloses nothing, give an empty geometry.
  explicit CLEDAGeometry(const std::vector<GeometryPoint>& polygon);
  // The union of all given geometries.
  explicit CLEDAGeometry(const std::vector<const CLEDAGeometry*>& parts);
  CLEDAGeometry(const CLEDAGeometry& other);
  CLEDAGeometry& operator=(const CLEDAGeometry& other);
  CLEDAGeometry(CLEDAGeometry&&) noexcept;
  CLEDAGeometry& operator=(CLEDAGeometry&&) noexcept;
  ~CLEDAGeometry();

  void Unite(const CLEDAGeometry& other);
  void Diff(const CLEDAGeometry& other);
  void Intersect(const CLEDAGeometry& other);

  bool IsEmpty() const;
  // m², holes excluded.
  double GetArea() const;
  // Strictly inside a region (a point on a boundary is not).
  bool IsPointInside(double x, double y) const;
  // Squared distance (m²) to the nearest boundary, holes included.
  double SqrDist(double x, double y) const;
  // The other geometry lies wholly inside this one (boundaries may touch).
  bool Contains(const CLEDAGeometry& other) const;
  // Whether the segment p1-p2 crosses or touches a boundary; the crossing
  // points are appended to `points`.
  bool Intersects(const GeometryPoint& p1, const GeometryPoint& p2, std::vector<GeometryPoint>* points = nullptr) const;
  // Overlap in a region of positive area.
  bool Overlaps(const CLEDAGeometry& other) const;
  // Overlap or a shared boundary point.
  bool Touches(const CLEDAGeometry& other) const;

  // One geometry per connected region, with its holes; more than one entry
  // means the geometry falls apart.
  std::vector<std::unique_ptr<CLEDAGeometry>> RegionalDecomposition() const;

  // Every boundary polygon: per region its outer boundary first, then its
  // holes. Vertices in order, not repeating the first.
  struct Polygon {
    std::vector<GeometryPoint> points;
    bool isHole = false;
  };
  std::vector<Polygon> GetPolygons() const;
  // Bounding box of all regions; false when empty.
  bool GetBoundingBox(GeometryPoint& lower, GeometryPoint& upper) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Iterates over a list of geometries, each belonging to some object the
// caller knows (a partition).
class ILEDAGeometryIterator {
 public:
  virtual ~ILEDAGeometryIterator() = default;
  virtual void Next() = 0;
  virtual const CLEDAGeometry* GetGeometry() const = 0;
  virtual void* GetObject() const = 0;
  virtual std::unique_ptr<ILEDAGeometryIterator> Clone() const = 0;
  virtual bool IsValid() const = 0;
  virtual void Reset() = 0;
};

// True when `shape` lies on one of the iterated geometries: the iterator is
// left on the geometry that shares the largest area with the shape (the
// first of equals). `several` is set when it overlaps more than one. False,
// with the iterator past the end, when it overlaps none.
bool DeterminePartitionOfShape(const CLEDAGeometry& shape, ILEDAGeometryIterator& iterator, bool& several);

// Drops every region of `geometry` that neither overlaps nor touches `area`.
void EliminateRegionsNotTouchingArea(CLEDAGeometry& geometry, const CLEDAGeometry& area);

// Point in or on a simple polygon (x, y only).
bool PointIsInsideOrOn(const std::vector<GeometryPoint>& polygon, double x, double y);
// Area of a simple polygon, m² (positive for either orientation).
double PolygonArea(const std::vector<GeometryPoint>& polygon);
// Whether a simple polygon's boundary crosses or touches the segment a-b.
bool PolygonIntersectsSegment(const std::vector<GeometryPoint>& polygon, const GeometryPoint& a,
                              const GeometryPoint& b);
// Whether two edges of the closed polygon that are not neighbours meet,
// crossing or touching (a figure eight, a corner on another edge, a corner
// used twice); O(n log n) for n corners. A polygon with a coordinate that
// is not finite counts as meeting itself.
bool PolygonSelfIntersects(const std::vector<GeometryPoint>& polygon);

}  // namespace ZUtils
