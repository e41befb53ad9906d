/*
 * Turns filter text into a tree, evaluates that tree against a row, and supplies the value
 * comparison shared with lookups and master links. FilterParser looks one token ahead and descends
 * from OR through AND and NOT down to single comparisons, building Node objects owned through
 * unique_ptr. While parsing, each field it meets is added once to the expression's FieldNames, and
 * operands keep only that index. Evaluate walks the tree, asks the caller's callback for each
 * field's value by index, and compares values through CompareValues.
 */
#include "platform/data/FilterExpression.h"

#include <vector>

#include "platform/core/Exception.h"
#include "platform/data/Field.h"

namespace kestrelon::platform {

namespace {

// Booleans count as numbers here (true is 1), as in the filter's comparisons.
bool IsNumeric(const QVariant& value) {
    return value.typeId() == QMetaType::Bool || fieldvalue::IsNumber(value);
}

// Numbers and booleans always read as numbers. A QString reads only if its trimmed text parses as
// a double, and any other type, such as a date, does not, which sends CompareValues to the text
// comparison.
bool ReadsAsNumber(const QVariant& value, double* number) {
    if (IsNumeric(value)) {
        *number = value.toDouble();
        return true;
    }
    if (value.typeId() != QMetaType::QString) return false;
    bool ok = false;
    *number = value.toString().trimmed().toDouble(&ok);
    return ok;
}

enum class TokenKind { End, Name, QuotedName, Text, Number, Operator, LeftParen, RightParen };

struct Token {
    TokenKind kind = TokenKind::End;
    QString text;
    int position = 0;
};

enum class CompareOp { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };

}  // namespace

int CompareValues(const QVariant& stored, const QVariant& wanted, bool caseInsensitive) {
    double a = 0;
    double b = 0;
    // The numeric path needs one side to be a real number and both sides to read as numbers.
    // Stored text "10" against a wanted integer 9 compares 10 with 9 and gives 1, where text
    // comparison would put "10" before "9". Text "abc" against 5 falls back to text comparison.
    if ((IsNumeric(stored) || IsNumeric(wanted)) && ReadsAsNumber(stored, &a) && ReadsAsNumber(wanted, &b)) {
        // Two 64-bit integers are compared exactly, since doubles lose whole numbers above 2^53.
        if (stored.typeId() == QMetaType::LongLong && wanted.typeId() == QMetaType::LongLong) {
            const qint64 x = stored.toLongLong();
            const qint64 y = wanted.toLongLong();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    const int result = QString::compare(fieldvalue::ToString(stored), fieldvalue::ToString(wanted),
                                        caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    // QString::compare can return any negative or positive number, so it is clamped to -1, 0 or 1
    // like the numeric branches.
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

bool SameValue(const QVariant& stored, const QVariant& wanted, bool caseInsensitive) {
    const bool storedNull = fieldvalue::IsNull(stored);
    const bool wantedNull = fieldvalue::IsNull(wanted);
    // Two nulls are the same value; a null and a non-null never are.
    if (storedNull || wantedNull) return storedNull && wantedNull;
    return CompareValues(stored, wanted, caseInsensitive) == 0;
}

// And and Or use left and right, Not uses only left, IsNull and IsNotNull use only operand a, and
// Compare uses a, op and b.
struct FilterExpression::Node {
    enum class Kind { And, Or, Not, Compare, IsNull, IsNotNull };
    struct Operand {
        int field = -1;  // index into FieldNames, or -1 for a literal
        QVariant literal;
    };

    Kind kind = Kind::Compare;
    CompareOp op = CompareOp::Equal;
    std::unique_ptr<Node> left;
    std::unique_ptr<Node> right;
    Operand a;
    Operand b;
};

// Recursive descent over the grammar documented with DataSet::SetFilter.
class FilterParser {
public:
    // Reads the first token at once, so each parse step can look at token_ before it consumes it.
    explicit FilterParser(const QString& text) : text_(text) { Advance(); }

    std::shared_ptr<FilterExpression> Parse() {
        auto expression = std::shared_ptr<FilterExpression>(new FilterExpression());
        // Field names go straight into the new expression's list, so the indexes from FieldNumber
        // are the ones Evaluate will ask for.
        names_ = &expression->fieldNames_;
        expression->root_ = ParseOr();
        // A complete expression followed by more text, such as "a = 1 b", is an error and is not
        // ignored.
        if (token_.kind != TokenKind::End) Fail(QString("unexpected \"%1\"").arg(token_.text));
        return expression;
    }

private:
    using Node = FilterExpression::Node;

    [[noreturn]] void Fail(const QString& what) const {
        // Positions are reported counting from 1, so an error on the first character says position
        // 1.
        throw Exception(QString("Invalid filter \"%1\": %2 at position %3").arg(text_, what).arg(token_.position + 1));
    }

    // Only bare names are keywords, matched in any case; a bracketed or double-quoted name such as
    // [and] is always a field.
    bool IsKeyword(const char* keyword) const {
        return token_.kind == TokenKind::Name && token_.text.compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
    }

    void Advance() {
        while (pos_ < text_.size() && text_.at(pos_).isSpace()) ++pos_;
        token_ = Token{};
        token_.position = static_cast<int>(pos_);
        if (pos_ >= text_.size()) return;
        const QChar c = text_.at(pos_);
        // Single quotes make text literals, while double quotes and brackets make field names. A
        // bracketed name ends at the first ] and has no escape.
        if (c == '\'') {
            token_.kind = TokenKind::Text;
            token_.text = ReadQuoted('\'');
        } else if (c == '"') {
            token_.kind = TokenKind::QuotedName;
            token_.text = ReadQuoted('"');
        } else if (c == '[') {
            const qsizetype close = text_.indexOf(']', pos_ + 1);
            if (close < 0) Fail("missing ]");
            token_.kind = TokenKind::QuotedName;
            token_.text = text_.mid(pos_ + 1, close - pos_ - 1);
            pos_ = close + 1;
        } else if (c.isDigit() || (c == '-' && pos_ + 1 < text_.size() && text_.at(pos_ + 1).isDigit()) ||
                   (c == '.' && pos_ + 1 < text_.size() && text_.at(pos_ + 1).isDigit())) {
            // A minus or a dot starts a number only when a digit follows, so "-5" and ".5" are
            // numbers. After that, digits and dots are taken freely, so "1.2.3" becomes one token
            // that ParseOperand rejects.
            const qsizetype start = pos_;
            ++pos_;
            while (pos_ < text_.size() && (text_.at(pos_).isDigit() || text_.at(pos_) == '.')) ++pos_;
            token_.kind = TokenKind::Number;
            token_.text = text_.mid(start, pos_ - start);
        } else if (c.isLetter() || c == '_') {
            const qsizetype start = pos_;
            while (pos_ < text_.size() && (text_.at(pos_).isLetterOrNumber() || text_.at(pos_) == '_')) ++pos_;
            token_.kind = TokenKind::Name;
            token_.text = text_.mid(start, pos_ - start);
        } else if (c == '(' || c == ')') {
            token_.kind = c == '(' ? TokenKind::LeftParen : TokenKind::RightParen;
            token_.text = c;
            ++pos_;
        } else {
            // Two-character operators are tried first, so "<=" is not read as "<" followed by "=".
            static const char* const operators[] = {"<>", "!=", "<=", ">=", "=", "<", ">"};
            for (const char* op : operators) {
                if (text_.mid(pos_, qstrlen(op)) == QLatin1String(op)) {
                    token_.kind = TokenKind::Operator;
                    token_.text = QLatin1String(op);
                    pos_ += qstrlen(op);
                    return;
                }
            }
            Fail(QString("unexpected \"%1\"").arg(c));
        }
    }

    // A doubled quote inside the literal stands for one quote, so 'it''s' reads as it's.
    QString ReadQuoted(QChar quote) {
        QString result;
        ++pos_;
        while (true) {
            if (pos_ >= text_.size()) Fail(QString("missing closing %1").arg(quote));
            const QChar c = text_.at(pos_);
            if (c == quote) {
                if (pos_ + 1 < text_.size() && text_.at(pos_ + 1) == quote) {
                    result += quote;
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                return result;
            }
            result += c;
            ++pos_;
        }
    }

    std::unique_ptr<Node> Binary(Node::Kind kind, std::unique_ptr<Node> left, std::unique_ptr<Node> right) {
        auto node = std::make_unique<Node>();
        node->kind = kind;
        node->left = std::move(left);
        node->right = std::move(right);
        return node;
    }

    // OR binds loosest and groups to the left: "a=1 OR b=2 AND c=3" parses as a=1 OR (b=2 AND
    // c=3).
    std::unique_ptr<Node> ParseOr() {
        auto node = ParseAnd();
        while (IsKeyword("OR")) {
            Advance();
            node = Binary(Node::Kind::Or, std::move(node), ParseAnd());
        }
        return node;
    }

    std::unique_ptr<Node> ParseAnd() {
        auto node = ParseNot();
        while (IsKeyword("AND")) {
            Advance();
            node = Binary(Node::Kind::And, std::move(node), ParseNot());
        }
        return node;
    }

    std::unique_ptr<Node> ParseNot() {
        if (IsKeyword("NOT")) {
            Advance();
            // NOT applies only to the next NOT, parenthesised group or comparison, so NOT a=1 AND
            // b=2 negates only a=1.
            return Binary(Node::Kind::Not, ParseNot(), nullptr);
        }
        if (token_.kind == TokenKind::LeftParen) {
            Advance();
            auto node = ParseOr();
            if (token_.kind != TokenKind::RightParen) Fail("missing )");
            Advance();
            return node;
        }
        return ParseComparison();
    }

    std::unique_ptr<Node> ParseComparison() {
        auto node = std::make_unique<Node>();
        node->a = ParseOperand();
        // IS NULL and IS NOT NULL take one operand and no operator.
        if (IsKeyword("IS")) {
            Advance();
            node->kind = Node::Kind::IsNull;
            if (IsKeyword("NOT")) {
                Advance();
                node->kind = Node::Kind::IsNotNull;
            }
            if (!IsKeyword("NULL")) Fail("NULL expected");
            Advance();
            return node;
        }
        if (token_.kind != TokenKind::Operator) Fail("comparison operator expected");
        const QString op = token_.text;
        // Only the seven operator tokens reach this point, so the last branch stands for ">=".
        node->op = op == "="                    ? CompareOp::Equal
                   : (op == "<>" || op == "!=") ? CompareOp::NotEqual
                   : op == "<"                  ? CompareOp::Less
                   : op == "<="                 ? CompareOp::LessEqual
                   : op == ">"                  ? CompareOp::Greater
                                                : CompareOp::GreaterEqual;
        Advance();
        node->b = ParseOperand();
        return node;
    }

    Node::Operand ParseOperand() {
        Node::Operand operand;
        switch (token_.kind) {
            case TokenKind::Text:
                operand.literal = token_.text;
                break;
            case TokenKind::Number: {
                bool ok = false;
                // A number with a dot becomes a double literal and one without becomes a 64-bit
                // integer, which lets two integers compare exactly.
                if (token_.text.contains('.')) {
                    operand.literal = token_.text.toDouble(&ok);
                } else {
                    operand.literal = token_.text.toLongLong(&ok);
                }
                if (!ok) Fail(QString("invalid number \"%1\"").arg(token_.text));
                break;
            }
            case TokenKind::Name:
                if (IsKeyword("TRUE") || IsKeyword("FALSE")) {
                    operand.literal = IsKeyword("TRUE");
                    break;
                }
                // Reserved words cannot be unquoted field names, and NULL is accepted only after
                // IS.
                if (IsKeyword("AND") || IsKeyword("OR") || IsKeyword("NOT") || IsKeyword("IS") || IsKeyword("NULL")) {
                    Fail(QString("unexpected \"%1\"").arg(token_.text));
                }
                operand.field = FieldNumber(token_.text);
                break;
            case TokenKind::QuotedName:
                operand.field = FieldNumber(token_.text);
                break;
            default:
                Fail(token_.kind == TokenKind::End ? QString("value expected")
                                                   : QString("unexpected \"%1\"").arg(token_.text));
        }
        Advance();
        return operand;
    }

    // Names match regardless of case, so Name and NAME share one index and the first spelling is
    // the one listed.
    int FieldNumber(const QString& name) {
        for (int i = 0; i < names_->size(); ++i) {
            if (names_->at(i).compare(name, Qt::CaseInsensitive) == 0) return i;
        }
        names_->append(name);
        return static_cast<int>(names_->size() - 1);
    }

    QString text_;
    qsizetype pos_ = 0;
    Token token_;
    QStringList* names_ = nullptr;
};

std::shared_ptr<FilterExpression> FilterExpression::Parse(const QString& text) {
    return FilterParser(text).Parse();
}

FilterExpression::~FilterExpression() = default;

namespace {

// And and Or stop at the first side that decides the result, so the callback is not asked for
// fields that are no longer needed.
bool EvaluateNode(const FilterExpression::Node& node, const std::function<QVariant(int)>& valueOf) {
    using Kind = FilterExpression::Node::Kind;
    auto operandValue = [&](const FilterExpression::Node::Operand& operand) {
        return operand.field >= 0 ? valueOf(operand.field) : operand.literal;
    };
    switch (node.kind) {
        case Kind::And:
            return EvaluateNode(*node.left, valueOf) && EvaluateNode(*node.right, valueOf);
        case Kind::Or:
            return EvaluateNode(*node.left, valueOf) || EvaluateNode(*node.right, valueOf);
        case Kind::Not:
            return !EvaluateNode(*node.left, valueOf);
        case Kind::IsNull:
            return fieldvalue::IsNull(operandValue(node.a));
        case Kind::IsNotNull:
            return !fieldvalue::IsNull(operandValue(node.a));
        case Kind::Compare: {
            const QVariant a = operandValue(node.a);
            const QVariant b = operandValue(node.b);
            // Any comparison with a null side is false, NotEqual included: a null field fails both
            // x = 1 and x <> 1, and only IS NULL finds it.
            if (fieldvalue::IsNull(a) || fieldvalue::IsNull(b)) return false;
            // Filters compare text case-sensitively, which is the default of CompareValues.
            const int c = CompareValues(a, b);
            switch (node.op) {
                case CompareOp::Equal:
                    return c == 0;
                case CompareOp::NotEqual:
                    return c != 0;
                case CompareOp::Less:
                    return c < 0;
                case CompareOp::LessEqual:
                    return c <= 0;
                case CompareOp::Greater:
                    return c > 0;
                case CompareOp::GreaterEqual:
                    return c >= 0;
            }
        }
    }
    return false;
}

}  // namespace

// root_ is always set, since Parse either builds a tree or throws.
bool FilterExpression::Evaluate(const std::function<QVariant(int fieldIndex)>& valueOf) const {
    return EvaluateNode(*root_, valueOf);
}

}  // namespace kestrelon::platform
