// The parsed form of a data set's filter text (grammar in DataSet.h).
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

namespace kestrelon::platform {

class FilterExpression {
public:
    struct Node;

    // Throws Exception naming the position of the first error.
    static std::shared_ptr<FilterExpression> Parse(const QString& text);
    ~FilterExpression();

    // The field names in the order of first use; Evaluate asks for their values by that index.
    const QStringList& FieldNames() const { return fieldNames_; }
    bool Evaluate(const std::function<QVariant(int fieldIndex)>& valueOf) const;

private:
    FilterExpression() = default;
    std::unique_ptr<Node> root_;
    QStringList fieldNames_;
    friend class FilterParser;
};

// Equality of a stored value and a wanted one as lookups, filters and master links compare them:
// numerically when both are numbers (or the stored one is a number and the other reads as one), else as text.
int CompareValues(const QVariant& stored, const QVariant& wanted, bool caseInsensitive = false);
bool SameValue(const QVariant& stored, const QVariant& wanted, bool caseInsensitive = false);

}  // namespace kestrelon::platform
