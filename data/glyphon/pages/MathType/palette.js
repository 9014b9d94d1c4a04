/* Palette of the formula editor: groups of buttons, each inserting a LaTeX template (#0 takes
   the selection, #? is an empty place to fill in). */
var MathPalette = [
  { zh: '结构', en: 'Layout', items: [
    ['a/b', '\\frac{#0}{#?}', '分数', 'Fraction'], ['√', '\\sqrt{#0}', '平方根', 'Square root'],
    ['ⁿ√', '\\sqrt[#?]{#0}', 'n 次根', 'n-th root'], ['x²', '#0^{2}', '平方', 'Square'],
    ['xⁿ', '#0^{#?}', '幂', 'Power'], ['xₙ', '#0_{#?}', '下标', 'Subscript'],
    ['( )', '\\left(#0\\right)', '圆括号', 'Parentheses'], ['[ ]', '\\left[#0\\right]', '方括号', 'Brackets'],
    ['{ }', '\\left\\lbrace#0\\right\\rbrace', '花括号', 'Braces'], ['|x|', '\\left|#0\\right|', '绝对值', 'Absolute value'],
    ['x̄', '\\overline{#0}', '上划线', 'Overline'], ['vec', '\\vec{#0}', '向量', 'Vector'],
    ['AB→', '\\overrightarrow{#0}', '有向线段', 'Directed segment'], ['(ⁿₖ)', '\\binom{#?}{#?}', '组合数', 'Binomial'],
    ['°', '^{\\circ}', '度', 'Degree'], ['sin', '\\sin', '正弦', 'Sine'], ['cos', '\\cos', '余弦', 'Cosine'],
    ['tan', '\\tan', '正切', 'Tangent'], ['log', '\\log_{#?}', '对数', 'Logarithm'], ['ln', '\\ln', '自然对数', 'Natural log']
  ] },
  { zh: '运算', en: 'Calculus', items: [
    ['∑', '\\sum_{#?}^{#?}', '求和', 'Sum'], ['∏', '\\prod_{#?}^{#?}', '连乘', 'Product'],
    ['∫', '\\int_{#?}^{#?}', '积分', 'Integral'], ['∬', '\\iint', '二重积分', 'Double integral'],
    ['∮', '\\oint', '环路积分', 'Contour integral'], ['lim', '\\lim_{#?\\to#?}', '极限', 'Limit'],
    ['d/dx', '\\frac{\\mathrm{d}#0}{\\mathrm{d}x}', '导数', 'Derivative'], ['∂', '\\partial', '偏导', 'Partial'],
    ['∞', '\\infty', '无穷', 'Infinity'], ['±', '\\pm', '正负', 'Plus-minus'], ['×', '\\times', '乘', 'Times'],
    ['÷', '\\div', '除', 'Divide'], ['·', '\\cdot', '点乘', 'Dot'], ['∇', '\\nabla', '梯度', 'Nabla'],
    ['′', "'", '撇', 'Prime'], ['!', '!', '阶乘', 'Factorial']
  ] },
  { zh: '矩阵', en: 'Matrices', items: [
    ['(2×2)', '\\begin{pmatrix}#? & #?\\\\ #? & #?\\end{pmatrix}', '2×2 矩阵', '2×2 matrix'],
    ['(3×3)', '\\begin{pmatrix}#? & #? & #?\\\\ #? & #? & #?\\\\ #? & #? & #?\\end{pmatrix}', '3×3 矩阵', '3×3 matrix'],
    ['[2×2]', '\\begin{bmatrix}#? & #?\\\\ #? & #?\\end{bmatrix}', '方括号矩阵', 'Bracket matrix'],
    ['|2×2|', '\\begin{vmatrix}#? & #?\\\\ #? & #?\\end{vmatrix}', '行列式', 'Determinant'],
    ['(x y)ᵀ', '\\begin{pmatrix}#?\\\\ #?\\end{pmatrix}', '列向量', 'Column vector'],
    ['{ 分段', '\\begin{cases}#? & #?\\\\ #? & #?\\end{cases}', '分段函数', 'Cases'],
    ['方程组', '\\begin{cases}#?\\\\ #?\\end{cases}', '方程组', 'System of equations']
  ] },
  { zh: '希腊', en: 'Greek', items: 'alpha α,beta β,gamma γ,delta δ,epsilon ε,zeta ζ,eta η,theta θ,lambda λ,mu μ,xi ξ,pi π,rho ρ,sigma σ,tau τ,phi φ,omega ω,Gamma Γ,Delta Δ,Theta Θ,Lambda Λ,Pi Π,Sigma Σ,Phi Φ,Omega Ω'
      .split(',').map(function (p) { var s = p.split(' '); return [s[1], '\\' + s[0], s[0], s[0]]; }) },
  { zh: '关系', en: 'Relations', items: [
    ['=', '='], ['≠', '\\ne'], ['<', '<'], ['>', '>'], ['≤', '\\le'], ['≥', '\\ge'], ['≈', '\\approx'],
    ['≡', '\\equiv'], ['∼', '\\sim'], ['≅', '\\cong'], ['∝', '\\propto'], ['∈', '\\in'], ['∉', '\\notin'],
    ['⊂', '\\subset'], ['⊆', '\\subseteq'], ['∪', '\\cup'], ['∩', '\\cap'], ['∅', '\\emptyset'],
    ['∀', '\\forall'], ['∃', '\\exists'], ['∠', '\\angle'], ['⊥', '\\perp'], ['∥', '\\parallel'],
    ['△', '\\triangle'], ['∴', '\\therefore'], ['∵', '\\because']
  ] },
  { zh: '箭头', en: 'Arrows', items: [
    ['→', '\\rightarrow'], ['←', '\\leftarrow'], ['↔', '\\leftrightarrow'], ['⇒', '\\Rightarrow'],
    ['⇐', '\\Leftarrow'], ['⇔', '\\Leftrightarrow'], ['↑', '\\uparrow'], ['↓', '\\downarrow'],
    ['↦', '\\mapsto'], ['⇌', '\\rightleftharpoons'], ['→ₓ', '\\xrightarrow{#?}', '带文字箭头', 'Arrow with text'],
    ['⟶', '\\longrightarrow']
  ] }
];
