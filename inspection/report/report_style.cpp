/*
 * Holds the two constant texts ReportHtml puts into every page: the style sheet in the head and
 * the chart patterns at the start of the body. Class names tie the sheet to the code that writes
 * the markup, so renaming one here alone silently drops its styling. The print block must stay
 * last, since rules such as the wrapping of td.num override earlier ones of equal specificity only
 * by order. ReportHtml appends the paper's rules after the sheet for the same reason. In print,
 * one column each of name, time, unit and verdict take 15 + 12 + 6 + 14 = 47%, leaving 53% to the
 * rest.
 */
#include "inspection/report/report_style.h"

namespace ombrix::inspection::report {

// No web fonts: the reader's own sans-serif. Sizes in the charts are drawing units of a 720-unit
// wide picture scaled to the page.
const std::string_view kReportStyle = R"css(
:root { color-scheme: light; }
html { background: #fff; }
body { font-family: "DejaVu Sans", "Liberation Sans", Arial, Helvetica, sans-serif; color: #111;
  background: #fff; max-width: 60rem; margin: 1.5rem auto; padding: 0 1rem; font-size: 0.9rem;
  line-height: 1.35; -webkit-print-color-adjust: exact; print-color-adjust: exact;
  overflow-wrap: break-word; }
h1 { font-size: 1.45rem; margin: 0 0 0.6rem; }
h2 { font-size: 1.2rem; margin: 1.8rem 0 0.5rem; padding-bottom: 0.15rem; border-bottom: 2px solid #111; }
h3 { font-size: 1.05rem; margin: 1.2rem 0 0.4rem; }
p { margin: 0.4rem 0; }
table { border-collapse: collapse; margin: 0.5rem 0 0.8rem; }
caption { caption-side: top; text-align: left; font-weight: 600; padding-bottom: 0.15rem; }
p.means-note { font-size: 0.85rem; }
th, td { border: 1px solid #777; padding: 0.2rem 0.5rem; text-align: left; vertical-align: top;
  overflow-wrap: break-word; }
thead th { background: #e6e6e6; border-bottom: 2px solid #111; }
td.num, th.num { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
table.facts th { background: #f0f0f0; font-weight: 600; width: 11rem; }
tr.sub td:first-child { padding-left: 1.6rem; }
tr.sub td:first-child::before { content: "\2514\00a0"; }
tr.flagged td { font-weight: 700; }
.fail { font-weight: 700; text-decoration: underline; }
.count-bad { font-weight: 700; }
.none { color: #555; }
a { color: inherit; }
section.batch { margin-top: 2rem; }
section.sub-batch { margin: 1.5rem 0 0 1.2rem; padding-left: 1rem; border-left: 4px double #444; }
figure { margin: 0.6rem 0 1rem; }
figcaption { font-weight: 600; margin-bottom: 0.2rem; }
svg.chart { display: block; width: 100%; max-width: 45rem; height: auto; }
svg.chart text { font-family: inherit; font-size: 12px; fill: #111; }
svg.chart text.caption { font-size: 12.5px; }
svg.chart text.note { fill: #555; }
svg.chart text.line-label { font-size: 11px; font-weight: 600; }
.frame { fill: #fff; stroke: #111; stroke-width: 1; }
.grid { fill: none; stroke: #d4d4d4; stroke-width: 0.8; }
.axis { fill: none; stroke: #111; stroke-width: 1; }
.s-thickness, .s-air, .s-surface, .s-dew, .s-rh, .s-margin { fill: none; stroke-width: 1.6;
  stroke-linejoin: round; }
.s-thickness { stroke: #1f4e9a; }
.s-air { stroke: #1f4e9a; }
.s-surface { stroke: #a8322a; stroke-dasharray: 7 3; }
.s-dew { stroke: #1e7031; stroke-dasharray: 2 3; stroke-width: 2; }
.s-rh { stroke: #6a3d9a; stroke-dasharray: 9 3 2 3; stroke-width: 1.3; }
.s-margin { stroke: #111; }
.m-thickness, .m-air { fill: #1f4e9a; }
.m-surface { fill: #fff; stroke: #a8322a; stroke-width: 1.3; }
.m-dew { fill: #1e7031; }
.m-rh { fill: #fff; stroke: #6a3d9a; stroke-width: 1.3; }
.m-margin { fill: #111; }
.m-outside { fill: #000; stroke: #fff; stroke-width: 0.8; }
.m-break { fill: none; stroke: #000; stroke-width: 2.4; }
.m-lowest { fill: #000; }
.limit { fill: none; stroke: #a8322a; stroke-width: 1.6; stroke-dasharray: 8 4; }
.mean { fill: none; stroke: #111; stroke-width: 1.6; stroke-dasharray: 10 4; }
.minimum { fill: none; stroke: #111; stroke-width: 1.4; stroke-dasharray: 2 3; }
.limit-tick { fill: none; stroke: #a8322a; stroke-width: 2.2; }
.bar { fill: url(#hatch); stroke: #1f4e9a; stroke-width: 1; }
.bar-fail { fill: url(#cross-hatch); stroke: #a8322a; stroke-width: 1.4; }
.zone { fill: url(#zone); stroke: none; }
.swatch-zone { fill: url(#zone); stroke: #777; stroke-width: 0.8; }
div.verdicts { margin: 0.4rem 0 0.8rem; }
div.verdict { border: 2px solid #111; padding: 0.2rem 0.6rem; margin: 0.3rem 0; break-inside: avoid; }
div.verdict.v-fail { border-width: 3px; border-color: #a8322a; background: #fbeeee; }
div.verdict.v-pass { border-color: #1e7031; background: #eef6ef; }
div.verdict.v-not-judged { border-style: dashed; border-color: #555; background: #f4f4f4; }
p.verdict-head { margin: 0.2rem 0; }
p.verdict-head .word { letter-spacing: 0.04em; margin-right: 0.3rem; }
p.verdict-head .parameters { color: #333; font-size: 0.85rem; }
div.verdict ul { margin: 0.1rem 0 0.3rem; padding-left: 1.8rem; }
svg.shape { width: 1.1rem; height: 1.1rem; vertical-align: -0.2rem; margin-right: 0.35rem;
  fill: none; stroke: #111; stroke-width: 2.2; }
.v-fail svg.shape { stroke: #a8322a; }
.v-pass svg.shape { stroke: #1e7031; }
td.verdict-cell { white-space: nowrap; }
td.verdict-cell .v-fail strong { text-decoration: underline; }
.m-failed { fill: none; stroke: #a8322a; stroke-width: 2.2; }
.ndft { fill: none; stroke: #1e7031; stroke-width: 1.4; stroke-dasharray: 4 3; }
header.report { border-bottom: 3px double #111; padding-bottom: 0.4rem; margin-bottom: 0.8rem; }
.made-by { color: #444; font-size: 0.8rem; }
table.sign-off { width: 100%; max-width: 40rem; margin-top: 0.8rem; }
table.sign-off th { width: 8rem; border: none; background: none; font-weight: 600;
  vertical-align: bottom; }
table.sign-off td { border: none; border-bottom: 1px solid #111; height: 2rem; vertical-align: bottom; }
table.sign-off tr.signature td { height: 3.5rem; }
@media print {
  body { max-width: none; margin: 0; padding: 0; font-size: 9.5pt; }
  section.batch { margin-top: 1.2rem; }
  section.sub-batch { margin-left: 0.6rem; }
  /* A batch's own part (heading, verdicts, facts, statistics, charts) is kept on one page: it
     starts a new page only when it does not fit on the one before. */
  div.keep, section.sign-off { break-inside: avoid; }
  h2, h3, figcaption { break-after: avoid; }
  div.keep > h2 { margin-top: 0.6rem; }
  figure { margin: 0.4rem 0 0.6rem; }
  tr, figure, svg.chart, table.facts, table.statistics, p { break-inside: avoid; }
  thead { display: table-header-group; }
  /* Every table is laid out to the page's width, however many columns it has: headers and
     cells wrap inside their columns, a word too long for its column breaks where it must. */
  table { width: 100%; table-layout: fixed; }
  table.overview { font-size: 8pt; }
  table.overview th, table.overview td, table.overview td.num, td.verdict-cell {
    white-space: normal; padding: 0.15rem 0.3rem; }
  col.c-name { width: 15%; }
  col.c-time { width: 12%; }
  col.c-unit { width: 6%; }
  col.c-verdict { width: 14%; }
  /* A fixed height (the width follows the drawing's proportions), set with the paper: two
     charts, a batch's verdicts, its tables and its heading fit one page. */
  svg.chart { width: auto; max-width: 100%; }
  td.num, th.num { white-space: normal; }
  a { text-decoration: none; }
}
)css";

// Every chart in the page shares these definitions, so they appear once and their ids must stay
// unique and match the url(#hatch), url(#cross-hatch) and url(#zone) fills of the style sheet; a
// fill whose pattern is not found paints nothing. The picture is zero-sized and absolutely
// positioned to take no room, rather than display:none, which can stop browsers from painting
// patterns defined inside it. Tiles are measured in drawing units (userSpaceOnUse), so the line
// spacing is the same in a narrow bar and a wide one. Single against crossed lines keep .bar and
// .bar-fail apart without colour.
const std::string_view kChartPatterns =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="0" height="0" aria-hidden="true" style="position:absolute"><defs>)svg"
    R"svg(<pattern id="hatch" width="6" height="6" patternUnits="userSpaceOnUse" patternTransform="rotate(45)"><rect width="6" height="6" fill="#dbe4f3"/><path d="M0 0V6" stroke="#1f4e9a" stroke-width="1.6"/></pattern>)svg"
    R"svg(<pattern id="cross-hatch" width="6" height="6" patternUnits="userSpaceOnUse" patternTransform="rotate(45)"><rect width="6" height="6" fill="#f6dcd9"/><path d="M0 0V6M0 3H6" stroke="#a8322a" stroke-width="1.4"/></pattern>)svg"
    R"svg(<pattern id="zone" width="8" height="8" patternUnits="userSpaceOnUse" patternTransform="rotate(-45)"><rect width="8" height="8" fill="#fbeeee"/><path d="M0 0V8" stroke="#c9a3a0" stroke-width="1"/></pattern>)svg"
    R"svg(</defs></svg>)svg";

}  // namespace ombrix::inspection::report
