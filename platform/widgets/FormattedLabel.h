// A label whose caption uses the bracket markup of the component pack: [B]bold[/B], [I]italic[/I] and
// links as [URL]target[/URL] or [URL=target]text[/URL]. Link clicks are reported, never opened here.
#pragma once

#include <QLabel>
#include <QString>
#include <vector>

namespace kestrelon::platform {

// One piece of caption text with the styles in force where it stands.
struct FormattedRun {
    QString Text;
    bool Bold = false;
    bool Italic = false;
    bool IsLink = false;
    QString LinkTarget;  // set for links only

    bool operator==(const FormattedRun&) const = default;
};

// Splits markup into runs. Tags may close in any order ([B][I]x[/B][/I]); a tag left open runs to the end;
// a closing tag with nothing open and any unknown bracket text stay as literal text.
std::vector<FormattedRun> ParseFormattedText(const QString& markup);

class FormattedLabel : public QLabel {
    Q_OBJECT

public:
    explicit FormattedLabel(QWidget* parent = nullptr);
    explicit FormattedLabel(const QString& caption, QWidget* parent = nullptr);

    // The markup as written; the label shows it rendered.
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);

    // The text as the operator reads it, without tags.
    QString PlainText() const;
    const std::vector<FormattedRun>& Runs() const { return runs_; }

    // When set, a caption wider than the label is cut and ends in an ellipsis (single line).
    bool EndEllipsis() const { return endEllipsis_; }
    void SetEndEllipsis(bool on);

    // The rich text of the runs, every character of the caption escaped; links carry "#<run index>".
    static QString RunsToHtml(const std::vector<FormattedRun>& runs);

    QSize minimumSizeHint() const override;

signals:
    // A link was clicked; target is the link's target ([URL=target]) or its text ([URL]text[/URL]).
    void HyperlinkClick(const QString& target);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Render();
    void OnLinkActivated(const QString& href);

    QString caption_;
    std::vector<FormattedRun> runs_;
    bool endEllipsis_ = false;
};

}  // namespace kestrelon::platform
