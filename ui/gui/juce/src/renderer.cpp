#include "velk/gui/juce/renderer.hpp"

#include <algorithm>

#include "velk/base/overloaded.hpp"

namespace velk::gui::juce {

namespace {

constexpr float kKappa = 0.5522848f;  // cubic approximation of a quarter circle

::juce::Rectangle<float> rect(const Bounds& b) {
  return {b.origin.x, b.origin.y, b.size.width, b.size.height};
}

Corners<float> fit_radii(const Bounds& b, Corners<float> r) {
  const float limit = std::min(b.size.width, b.size.height) / 2;
  for (float* v : {&r.top_left, &r.top_right, &r.bottom_right, &r.bottom_left})
    *v = std::clamp(*v, 0.f, limit);
  return r;
}

bool any_radius(const Corners<float>& r) {
  return r.top_left > 0 || r.top_right > 0 || r.bottom_right > 0 || r.bottom_left > 0;
}

Bounds inset(const Bounds& b, const Edges<float>& e) {
  return {{b.left() + e.left, b.top() + e.top},
          {std::max(0.f, b.size.width - e.left - e.right),
           std::max(0.f, b.size.height - e.top - e.bottom)}};
}

Corners<float> inner_radii(const Corners<float>& r, const Edges<float>& e) {
  return {std::max(0.f, r.top_left - std::max(e.top, e.left)),
          std::max(0.f, r.top_right - std::max(e.top, e.right)),
          std::max(0.f, r.bottom_right - std::max(e.bottom, e.right)),
          std::max(0.f, r.bottom_left - std::max(e.bottom, e.left))};
}

::juce::PathStrokeType::JointStyle joint(LineJoin j) {
  switch (j) {
    case LineJoin::Round:
      return ::juce::PathStrokeType::curved;
    case LineJoin::Bevel:
      return ::juce::PathStrokeType::beveled;
    case LineJoin::Miter:
      break;
  }
  return ::juce::PathStrokeType::mitered;
}

::juce::PathStrokeType::EndCapStyle cap(LineCap c) {
  switch (c) {
    case LineCap::Round:
      return ::juce::PathStrokeType::rounded;
    case LineCap::Square:
      return ::juce::PathStrokeType::square;
    case LineCap::Butt:
      break;
  }
  return ::juce::PathStrokeType::butt;
}

void stroke(::juce::Graphics& g, const ::juce::Path& path, const PathStroke& s) {
  ::juce::PathStrokeType type(s.width, joint(s.join), cap(s.cap));
  if (s.dash.empty()) {
    g.strokePath(path, type);
    return;
  }
  ::juce::Path dashed;
  type.createDashedStroke(dashed, path, s.dash.data(), static_cast<int>(s.dash.size()));
  g.fillPath(dashed);
}

}  // namespace

::juce::Colour to_juce(const Rgba& c) { return ::juce::Colour::fromFloatRGBA(c.r, c.g, c.b, c.a); }

::juce::Path to_juce(const PathData& data) {
  ::juce::Path p;
  std::size_t i = 0;
  for (PathData::Verb v : data.verbs) {
    const auto& pts = data.points;
    switch (v) {
      case PathData::Verb::Move:
        p.startNewSubPath(pts[i].x, pts[i].y);
        i += 1;
        break;
      case PathData::Verb::Line:
        p.lineTo(pts[i].x, pts[i].y);
        i += 1;
        break;
      case PathData::Verb::Quad:
        p.quadraticTo(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y);
        i += 2;
        break;
      case PathData::Verb::Cubic:
        p.cubicTo(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, pts[i + 2].x, pts[i + 2].y);
        i += 3;
        break;
      case PathData::Verb::Close:
        p.closeSubPath();
        break;
    }
  }
  return p;
}

::juce::Path rounded_rect(const Bounds& b, const Corners<float>& radii) {
  ::juce::Path p;
  if (!any_radius(radii)) {
    p.addRectangle(rect(b));
    return p;
  }
  const Corners<float> r = fit_radii(b, radii);
  const float l = b.left(), t = b.top(), rt = b.right(), bt = b.bottom();
  p.startNewSubPath(l + r.top_left, t);
  p.lineTo(rt - r.top_right, t);
  if (r.top_right > 0) {
    p.cubicTo(rt - r.top_right * (1 - kKappa), t, rt, t + r.top_right * (1 - kKappa), rt,
              t + r.top_right);
  }
  p.lineTo(rt, bt - r.bottom_right);
  if (r.bottom_right > 0) {
    p.cubicTo(rt, bt - r.bottom_right * (1 - kKappa), rt - r.bottom_right * (1 - kKappa), bt,
              rt - r.bottom_right, bt);
  }
  p.lineTo(l + r.bottom_left, bt);
  if (r.bottom_left > 0) {
    p.cubicTo(l + r.bottom_left * (1 - kKappa), bt, l, bt - r.bottom_left * (1 - kKappa), l,
              bt - r.bottom_left);
  }
  p.lineTo(l, t + r.top_left);
  if (r.top_left > 0) {
    p.cubicTo(l, t + r.top_left * (1 - kKappa), l + r.top_left * (1 - kKappa), t, l + r.top_left,
              t);
  }
  p.closeSubPath();
  return p;
}

const ::juce::Path& JuceRenderer::glyph_path(text::FaceId face, text::GlyphId glyph) {
  const std::uint64_t key = (static_cast<std::uint64_t>(face) << 32) | glyph;
  auto it = glyphs_.find(key);
  if (it == glyphs_.end()) it = glyphs_.emplace(key, to_juce(fonts_.outline(face, glyph))).first;
  return it->second;
}

::juce::Drawable* JuceRenderer::svg(const std::string& path, const Rgba& tint) {
  const std::string key = path + "|" + to_juce(tint).toString().toStdString();
  if (auto it = svgs_.find(key); it != svgs_.end()) return it->second.get();
  std::unique_ptr<::juce::Drawable> drawable;
  if (assets_) {
    if (auto bytes = assets_->load(path)) {
      const ::juce::String text = ::juce::String::fromUTF8(
          reinterpret_cast<const char*>(bytes->data()), static_cast<int>(bytes->size()));
      if (auto xml = ::juce::XmlDocument::parse(text)) {
        drawable = ::juce::Drawable::createFromSVG(*xml);
        if (drawable) drawable->replaceColour(::juce::Colours::black, to_juce(tint));
      }
    }
  }
  // A missing or unreadable asset draws nothing, once looked up.
  return svgs_.emplace(key, std::move(drawable)).first->second.get();
}

void JuceRenderer::paint(::juce::Graphics& g, const DisplayList& list, float scale) {
  ::juce::Graphics::ScopedSaveState outer(g);
  g.addTransform(::juce::AffineTransform::scale(scale));
  for (const Primitive& item : list.items()) {
    std::visit(
        base::overloaded{
            [&](const Quad& q) {
              const ::juce::Path outer_path = rounded_rect(q.bounds, q.radii);
              if (q.background) {
                g.setColour(to_juce(*q.background));
                if (any_radius(q.radii)) {
                  g.fillPath(outer_path);
                } else {
                  g.fillRect(rect(q.bounds));
                }
              }
              const Edges<float>& w = q.border_widths;
              if (q.border_color.a <= 0 ||
                  (w.top <= 0 && w.right <= 0 && w.bottom <= 0 && w.left <= 0))
                return;
              g.setColour(to_juce(q.border_color));
              if (q.dashed) {
                const float width = std::max({w.top, w.right, w.bottom, w.left});
                const Bounds mid = inset(q.bounds, Edges<float>::all(width / 2));
                const float dash[] = {width * 3, width * 2};
                ::juce::Path dashed;
                ::juce::PathStrokeType(width).createDashedStroke(
                    dashed, rounded_rect(mid, inner_radii(q.radii, Edges<float>::all(width / 2))),
                    dash, 2);
                g.fillPath(dashed);
                return;
              }
              // The border is the band between the outer and inner outlines.
              ::juce::Path band = outer_path;
              band.addPath(rounded_rect(inset(q.bounds, w), inner_radii(q.radii, w)));
              band.setUsingNonZeroWinding(false);
              g.fillPath(band);
            },
            [&](const Shadow& s) {
              const BoxShadow& b = s.shadow;
              if (!b.inset) {
                const Bounds cast{
                    {s.bounds.left() - b.spread + b.offset.x,
                     s.bounds.top() - b.spread + b.offset.y},
                    {s.bounds.size.width + 2 * b.spread, s.bounds.size.height + 2 * b.spread}};
                const ::juce::Path path = rounded_rect(cast, s.radii);
                if (b.blur <= 0) {
                  g.setColour(to_juce(b.color));
                  g.fillPath(path);
                } else {
                  ::juce::DropShadow(to_juce(b.color), static_cast<int>(std::ceil(b.blur)), {0, 0})
                      .drawForPath(g, path);
                }
                return;
              }
              // An inset shadow: the band inside the box outside the offset,
              // shrunk box, clipped to the box.
              ::juce::Graphics::ScopedSaveState state(g);
              g.reduceClipRegion(rounded_rect(s.bounds, s.radii));
              const Bounds hole{
                  {s.bounds.left() + b.spread + b.offset.x, s.bounds.top() + b.spread + b.offset.y},
                  {std::max(0.f, s.bounds.size.width - 2 * b.spread),
                   std::max(0.f, s.bounds.size.height - 2 * b.spread)}};
              ::juce::Path band;
              band.addRectangle(
                  rect(s.bounds).expanded(std::abs(b.offset.x) + std::abs(b.offset.y) + 1));
              band.addPath(rounded_rect(hole, inner_radii(s.radii, Edges<float>::all(b.spread))));
              band.setUsingNonZeroWinding(false);
              g.setColour(to_juce(b.color));
              g.fillPath(band);
            },
            [&](const PathFill& f) {
              g.setColour(to_juce(f.color));
              g.fillPath(to_juce(f.path));
            },
            [&](const PathStroke& s) {
              g.setColour(to_juce(s.color));
              stroke(g, to_juce(s.path), s);
            },
            [&](const Glyphs& run) {
              const float em = fonts_.metrics(run.face).units_per_em;
              const float k = run.size / em;
              g.setColour(to_juce(run.color));
              for (std::size_t i = 0; i < run.ids.size(); ++i) {
                const ::juce::Path& outline = glyph_path(run.face, run.ids[i]);
                if (outline.isEmpty()) continue;
                g.fillPath(outline, ::juce::AffineTransform::scale(k, -k).translated(
                                        run.positions[i].x, run.positions[i].y));
              }
            },
            [&](const SvgImage& image) {
              if (auto* d = svg(image.path, image.tint)) {
                d->drawWithin(g, rect(image.bounds), ::juce::RectanglePlacement::centred, 1.0f);
              }
            },
            [&](const PushClip& c) {
              g.saveState();
              if (any_radius(c.radii)) {
                g.reduceClipRegion(rounded_rect(c.bounds, c.radii));
              } else {
                g.reduceClipRegion(rect(c.bounds).getSmallestIntegerContainer());
              }
            },
            [&](const PopClip&) { g.restoreState(); },
            [&](const PushOpacity& o) { g.beginTransparencyLayer(o.opacity); },
            [&](const PopOpacity&) { g.endTransparencyLayer(); },
        },
        item);
  }
}

}  // namespace velk::gui::juce
