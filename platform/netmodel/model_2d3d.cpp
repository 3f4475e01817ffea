/*
 * Builds vehicle shapes from segments, derives their overall size, and draws a shape from a
 * distribution by share. A distribution owns its elements but merely refers to the models, so an
 * element may have no model and the methods here allow for that. Segments and elements take their
 * position from the list size, which is why the owner is set before they are appended.
 */
#include "platform/netmodel/model_2d3d.h"

#include "platform/netmodel/distributions.h"
#include "platform/zutils/random_number_generator.h"

#include <algorithm>

CModel2D3DSegment::CModel2D3DSegment() { GetAttrIF().ApplyDefaults(this); }

void CModel2D3DSegment::SetOwner(CModel2D3D* model) {
  SetOwnerAt(model, static_cast<uint32_t>(model->segments.size() + 1));
}

ZOLVAN_DEFINE_ATTR_TABLE(CModel2D3DSegment, "segment", "segments") {
  using S = CModel2D3DSegment;
  t.Attr("length", &S::length, 4.5, "m").Min(0.0, true);
  t.Attr("width", &S::width, 1.8, "m").Min(0.0, true);
  t.Attr("height", &S::height, 1.5, "m").Min(0.0);
  t.Attr("file3D", &S::file3D, std::string());
  t.Attr("distA", &S::distA, 0.0, "m");
  t.Attr("distB", &S::distB, 0.0, "m");
  t.Attr("distC", &S::distC, 0.0, "m");
  t.Attr("distD", &S::distD, 0.0, "m");
  t.Attr("distE", &S::distE, 0.0, "m");
  t.Attr("distF", &S::distF, 0.0, "m");
}

CModel2D3D::CModel2D3D() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CModel2D3D, "model2D3D", "models2D3D") {
  t.Attr("no", &CModel2D3D::no, 0u).Key();
  t.Attr("name", &CModel2D3D::name, std::string());
  t.Children("segments", "segment", &CModel2D3D::segments);
}

// Works on a copy, so the caller's segment keeps its own owner and position. The copy gets the
// next position, 3 in a model with two segments, before it joins the list.
CModel2D3DSegment& CModel2D3D::AddSegment(const CModel2D3DSegment& segment) {
  CModel2D3DSegment item(segment);
  item.SetOwner(this);
  return segments.emplace_back(std::move(item));
}

// Plain sum over the segments, 18 for lengths of 10 and 8; the distances A to F do not enter. A
// model without segments has length 0.
double CModel2D3D::GetLength() const {
  double l = 0;
  for (const auto& s : segments) l += s.length;
  return l;
}

double CModel2D3D::GetWidth() const {
  double w = 0;
  for (const auto& s : segments) w = std::max(w, s.width);
  return w;
}

double CModel2D3D::GetHeight() const {
  double h = 0;
  for (const auto& s : segments) h = std::max(h, s.height);
  return h;
}

std::vector<std::pair<std::string, std::string>> CModel2D3D::CheckConsistency() const {
  if (segments.empty()) return {{"segments", "at least one segment"}};
  return {};
}

CModel2D3DDistributionElement::CModel2D3DDistributionElement() { GetAttrIF().ApplyDefaults(this); }

void CModel2D3DDistributionElement::SetOwner(CModel2D3DDistribution* owner) {
  SetOwnerAt(owner, static_cast<uint32_t>(owner->elements.size() + 1));
}

ZOLVAN_DEFINE_ATTR_TABLE(CModel2D3DDistributionElement, "element", "elements") {
  t.Ref("model2D3D", &CModel2D3DDistributionElement::model2D3D);
  t.Attr("share", &CModel2D3DDistributionElement::share, 1.0).Min(0.0);
}

CModel2D3DDistribution::CModel2D3DDistribution() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CModel2D3DDistribution, "model2D3DDistribution", "model2D3DDistributions") {
  t.Attr("no", &CModel2D3DDistribution::no, 0u).Key();
  t.Attr("name", &CModel2D3DDistribution::name, std::string());
  t.Children("elements", "element", &CModel2D3DDistribution::elements);
}

// Null if no index is picked or if the element picked has no resolved model. One random number is
// drawn even when there are no elements, so each call advances the generator.
CModel2D3D* CModel2D3DDistribution::Sample(ZUtils::CSimpleRandomNumberGenerator& generator) const {
  std::vector<double> shares;
  // Every element adds its share, even one without a model, because the index picked from the
  // shares is used on the elements below.
  for (const auto& e : elements) shares.push_back(e->share);
  std::size_t i = PickByShare(shares, generator.GetRandomDouble());
  return i < elements.size() ? elements[i]->model2D3D.get() : nullptr;
}

CModel2D3D* CModel2D3DDistribution::GetFirstModel() const {
  // Goes by list order and ignores the shares, so a first element with share 0 still counts.
  return elements.empty() ? nullptr : elements.front()->model2D3D.get();
}

void CModel2D3DDistribution::GetMinMaxLength(double& minLength, double& maxLength) const {
  bool any = false;
  minLength = maxLength = 0;
  for (const auto& e : elements) {
    const CModel2D3D* m = e->model2D3D.get();
    if (!m) continue;
    double l = m->GetLength();
    // The first model found replaces the starting 0, which would otherwise remain the minimum.
    // Models of 4.5 and 12 m give 4.5 and 12; shares play no part.
    minLength = any ? std::min(minLength, l) : l;
    maxLength = any ? std::max(maxLength, l) : l;
    any = true;
  }
}

CModel2D3DDistributionElement& CModel2D3DDistribution::AddElement(CModel2D3D* model, double share) {
  auto e = std::make_unique<CModel2D3DDistributionElement>();
  // Has to precede push_back for the position to be right.
  e->SetOwner(this);
  e->model2D3D.Set(model);
  e->share = share;
  elements.push_back(std::move(e));
  return *elements.back();
}

std::vector<std::pair<std::string, std::string>> CModel2D3DDistribution::CheckConsistency() const {
  // One element with both a share and a model key is enough; others may have share 0 or no model.
  for (const auto& e : elements)
    if (e->share > 0 && e->model2D3D.key != 0) return {};
  return {{"elements", "at least one model with a share above 0"}};
}
