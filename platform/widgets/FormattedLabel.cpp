/*
 * Parses bracket markup into runs of text flagged bold, italic or link, and turns those runs into
 * escaped HTML for a rich-text QLabel. Each link anchor carries its run index rather than its
 * target, so OnLinkActivated looks the target up in runs_. That lookup only works while the shown
 * HTML is numbered like runs_, which Render preserves by cutting runs without renumbering them.
 * SetCaption reparses and renders; a resize, a palette change and SetEndEllipsis render again from
 * the stored runs. With the ellipsis on, Render binary-searches for the longest character prefix
 * that fits the width.
 */
#include "platform/widgets/FormattedLabel.h"

#include <QResizeEvent>
#include <QTextDocument>

namespace kestrelon::platform {

namespace {

enum class Tag { None, BoldOpen, BoldClose, ItalicOpen, ItalicClose, LinkOpen, LinkClose };

// Length covers the whole tag including both brackets so the parser can skip it; HasTarget tells
// [URL=] (an empty target of its own) apart from [URL].
struct TagMatch {
    Tag Kind = Tag::None;
    qsizetype Length = 0;
    QString Target;  // [URL=target]
    bool HasTarget = false;
};

// Reads the tag that starts at pos (markup[pos] is '['); None when it is not one of ours.
TagMatch MatchTag(const QString& markup, qsizetype pos) {
    // A '[' with no later ']' is never a tag, and names match regardless of case. Example: in
    // "a[b]c" at pos 1, close is 3, body is "b" and length is 3.
    const qsizetype close = markup.indexOf(u']', pos + 1);
    if (close < 0) return {};
    const QString body = markup.mid(pos + 1, close - pos - 1);
    const qsizetype length = close - pos + 1;
    const auto is = [&body](QLatin1StringView name) { return body.compare(name, Qt::CaseInsensitive) == 0; };
    if (is(QLatin1StringView("B"))) return {Tag::BoldOpen, length, {}, false};
    if (is(QLatin1StringView("/B"))) return {Tag::BoldClose, length, {}, false};
    if (is(QLatin1StringView("I"))) return {Tag::ItalicOpen, length, {}, false};
    if (is(QLatin1StringView("/I"))) return {Tag::ItalicClose, length, {}, false};
    if (is(QLatin1StringView("URL"))) return {Tag::LinkOpen, length, {}, false};
    if (is(QLatin1StringView("/URL"))) return {Tag::LinkClose, length, {}, false};
    if (body.startsWith(QLatin1StringView("URL="), Qt::CaseInsensitive)) {
        return {Tag::LinkOpen, length, body.mid(4), true};
    }
    return {};
}

// An open link: where its runs start, and its target unless it takes the target from its text.
struct OpenLink {
    // Index in runs where the link's text begins; it is valid because the parser flushes pending
    // text before pushing the link.
    size_t FirstRun;
    QString Target;
    bool HasTarget;
};

}  // namespace

std::vector<FormattedRun> ParseFormattedText(const QString& markup) {
    std::vector<FormattedRun> runs;
    // These are counters, not flags, so in "[B][B]x[/B]y" the y stays bold.
    int bold = 0;
    int italic = 0;
    std::vector<OpenLink> links;
    QString pending;

    // Adjacent non-link runs with the same styles merge into one, but link runs never merge, so
    // each link keeps its own run range and anchor index. An empty pending string adds no run.
    const auto flush = [&] {
        if (pending.isEmpty()) return;
        FormattedRun run{pending, bold > 0, italic > 0, !links.empty(), {}};
        if (!runs.empty()) {
            FormattedRun& last = runs.back();
            if (last.Bold == run.Bold && last.Italic == run.Italic && last.IsLink == run.IsLink && !run.IsLink) {
                last.Text += pending;
                pending.clear();
                return;
            }
        }
        runs.push_back(run);
        pending.clear();
    };
    // A link without a target of its own links to the text it encloses.
    const auto closeLink = [&] {
        flush();
        // The innermost open link is closed whatever link the [/URL] was written for. Runs that
        // already have a target keep it. Example: "[URL=x]a[URL]b[/URL][/URL]" gives b the target
        // "b" and a the target "x".
        const OpenLink link = links.back();
        links.pop_back();
        QString text;
        for (size_t i = link.FirstRun; i < runs.size(); ++i) text += runs[i].Text;
        const QString target = link.HasTarget ? link.Target : text;
        for (size_t i = link.FirstRun; i < runs.size(); ++i) {
            if (runs[i].LinkTarget.isEmpty()) runs[i].LinkTarget = target;
        }
    };

    qsizetype pos = 0;
    while (pos < markup.size()) {
        const QChar c = markup.at(pos);
        if (c != u'[') {
            pending += c;
            ++pos;
            continue;
        }
        const TagMatch tag = MatchTag(markup, pos);
        // An unusable tag, meaning None or a close with nothing open, adds only its '[' to the
        // text, and scanning resumes at the next character. Example: "[X][B]y" gives the literal
        // "[X]" followed by a bold "y".
        bool used = true;
        switch (tag.Kind) {
            case Tag::BoldOpen:
                flush();
                ++bold;
                break;
            case Tag::BoldClose:
                if (bold == 0) {
                    used = false;
                    break;
                }
                flush();
                --bold;
                break;
            case Tag::ItalicOpen:
                flush();
                ++italic;
                break;
            case Tag::ItalicClose:
                if (italic == 0) {
                    used = false;
                    break;
                }
                flush();
                --italic;
                break;
            case Tag::LinkOpen:
                flush();
                links.push_back({runs.size(), tag.Target, tag.HasTarget});
                break;
            case Tag::LinkClose:
                if (links.empty()) {
                    used = false;
                    break;
                }
                closeLink();
                break;
            case Tag::None:
                used = false;
                break;
        }
        if (used) {
            pos += tag.Length;
        } else {
            pending += c;
            ++pos;
        }
    }
    while (!links.empty()) closeLink();
    flush();
    return runs;
}

QString FormattedLabel::RunsToHtml(const std::vector<FormattedRun>& runs) {
    QString html = QStringLiteral("<span style=\"white-space:pre-wrap\">");
    for (size_t i = 0; i < runs.size(); ++i) {
        const FormattedRun& run = runs[i];
        QString text = run.Text;
        // CR LF and a lone CR both become LF before escaping, and each LF becomes <br/> after
        // escaping so the inserted tag itself is not escaped.
        text.replace(QLatin1StringView("\r\n"), QLatin1StringView("\n")).replace(u'\r', u'\n');
        text = text.toHtmlEscaped();
        text.replace(u'\n', QLatin1StringView("<br/>"));
        if (run.Bold) text = QStringLiteral("<b>") + text + QStringLiteral("</b>");
        if (run.Italic) text = QStringLiteral("<i>") + text + QStringLiteral("</i>");
        // The anchor is '#' followed by the run's position; for example, the third run gets "#2".
        if (run.IsLink) text = QStringLiteral("<a href=\"#%1\">").arg(i) + text + QStringLiteral("</a>");
        html += text;
    }
    html += QStringLiteral("</span>");
    return html;
}

FormattedLabel::FormattedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::RichText);
    // Clicks are reported through HyperlinkClick only, never opened by QLabel itself.
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(this, &QLabel::linkActivated, this, &FormattedLabel::OnLinkActivated);
}

FormattedLabel::FormattedLabel(const QString& caption, QWidget* parent) : FormattedLabel(parent) {
    SetCaption(caption);
}

void FormattedLabel::SetCaption(const QString& caption) {
    caption_ = caption;
    runs_ = ParseFormattedText(caption);
    Render();
    // The size hints depend on the text, so layouts must ask for them again.
    updateGeometry();
}

QString FormattedLabel::PlainText() const {
    QString text;
    for (const FormattedRun& run : runs_) text += run.Text;
    return text;
}

void FormattedLabel::SetEndEllipsis(bool on) {
    endEllipsis_ = on;
    // The cut works on one line, so word wrap is switched off; turning the ellipsis off later
    // leaves wrap off.
    if (on) setWordWrap(false);
    Render();
    updateGeometry();
}

QSize FormattedLabel::minimumSizeHint() const {
    const QSize hint = QLabel::minimumSizeHint();
    if (!endEllipsis_) return hint;
    // With the ellipsis on, the label can shrink to the width of one character plus the ellipsis,
    // keeping QLabel's height.
    return {fontMetrics().horizontalAdvance(QStringLiteral("W\u2026")), hint.height()};
}

void FormattedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    // Only a change of width renders again, since the cut depends on width alone.
    if (endEllipsis_ && event->size().width() != event->oldSize().width()) Render();
}

// Rich text takes the palette's link colour when it is parsed, so a new palette (a skin change) parses it again
// (the label keeps an unchanged text as it was parsed).
void FormattedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() != QEvent::PaletteChange) return;
    // Clearing first makes the unchanged HTML be set anew.
    setText(QString());
    Render();
}

void FormattedLabel::Render() {
    const QString full = RunsToHtml(runs_);
    if (!endEllipsis_) {
        setText(full);
        return;
    }
    const int available = contentsRect().width() - 2 * margin();
    QTextDocument document;
    document.setDefaultFont(font());
    document.setDocumentMargin(0);
    // A margin-less document in the label's font measures the natural width of the HTML through
    // idealWidth.
    const auto widthOf = [&document](const QString& html) {
        document.setHtml(html);
        return document.idealWidth();
    };
    // A width of zero or less, as before the first layout, shows the full text uncut.
    if (available <= 0 || widthOf(full) <= available) {
        setText(full);
        return;
    }
    // The longest prefix of the text that fits with the ellipsis after it; run indices stay as they are so
    // links keep their targets.
    const auto prefix = [this](qsizetype keep) {
        // keep counts plain-text characters across runs: runs past it are dropped, the run it
        // falls in is truncated, and the ellipsis joins the last kept run with that run's styles.
        // Example: runs "ab" and "cd" with keep 3 give "ab" and "c…"; keep 0 gives one plain run
        // holding only the ellipsis.
        std::vector<FormattedRun> cut;
        for (const FormattedRun& run : runs_) {
            if (keep <= 0) break;
            cut.push_back(run);
            if (run.Text.size() > keep) cut.back().Text.truncate(keep);
            keep -= run.Text.size();
        }
        if (cut.empty()) cut.push_back({});
        cut.back().Text += QChar(0x2026);
        return cut;
    };
    qsizetype low = 0;
    qsizetype high = PlainText().size();
    while (low < high) {
        // mid rounds up so that low = mid always moves the search forward; the search relies on
        // width growing with prefix length. Example: high 10 gives mid 5; if that fits, low
        // becomes 5 and mid 8; if 8 is too wide, high becomes 7. If nothing fits, low ends at 0
        // and only the ellipsis shows.
        const qsizetype mid = (low + high + 1) / 2;
        if (widthOf(RunsToHtml(prefix(mid))) <= available) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    setText(RunsToHtml(prefix(low)));
}

void FormattedLabel::OnLinkActivated(const QString& href) {
    bool ok = false;
    // Any href that does not parse to an index inside runs_ is ignored.
    const int index = href.mid(1).toInt(&ok);
    if (!ok || index < 0 || static_cast<size_t>(index) >= runs_.size()) return;
    emit HyperlinkClick(runs_[static_cast<size_t>(index)].LinkTarget);
}

}  // namespace kestrelon::platform
