inherited bfrmTalvenor: TbfrmTalvenor
  Left = 592
  Top = 192
  Width = 829
  Height = 613
  Caption = '支付范围划分建议表汇总打印'
  PixelsPerInch = 96
  TextHeight = 12
end
